#!/usr/bin/python3
"""The service listing page in headless Chromium through chromedriver: reads the port types shown,
follows the detail link and every WSDL link and the WS-Inspection link, and prints what it found,
one fact a line, for the test to compare. Usage: browser_listing.py PORT PROFILE_FOLDER"""
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

port, profile = sys.argv[1], sys.argv[2]
base = f"http://127.0.0.1:{port}"

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--no-first-run", f"--user-data-dir={profile}"):
    options.add_argument(arg)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.set_page_load_timeout(90)


def root_of_document():
    """Local name and "name" attribute of the shown XML document's root element (Chromium shows XML
    in its viewer and keeps the document's own nodes in a hidden element)."""
    return driver.execute_script(
        "const source = document.getElementById('webkit-xml-viewer-source-xml');"
        "const r = source ? source.firstElementChild : document.documentElement;"
        "return r.localName + ' ' + (r.getAttribute('name') || '') + ' ' + r.children.length;")


try:
    driver.get(base + "/")
    names = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "a.IntfName")]
    print("port types:", ",".join(names))
    wsdl_links = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "a.WSDL")]

    driver.find_element(By.LINK_TEXT, "IVantelWebService").click()
    rows = driver.find_elements(By.CSS_SELECTOR, "td.MethName + td.ParmName")
    third = rows[2].find_element(By.XPATH, "..").text.replace("\u00a0", " ").strip() if len(rows) > 2 else ""
    shown = driver.find_element(By.CSS_SELECTOR, "span.IntfName").text
    print("detail:", driver.current_url.replace(base, ""), shown, len(rows), "|", third)

    for href in wsdl_links:
        driver.get(base + "/")
        driver.find_element(By.CSS_SELECTOR, f'a.WSDL[href="{href}"]').click()
        print("wsdl:", driver.current_url.replace(base, ""), root_of_document())

    driver.get(base + "/")
    driver.find_element(By.LINK_TEXT, "here").click()
    print("wsil:", driver.current_url.replace(base, ""), root_of_document())
finally:
    driver.quit()
