#!/usr/bin/env python3
"""End to end under Wine: VantelWebService.exe started from a folder of its own (with a non-ASCII
name) holding Vantel.UDL, the settings file and the images, on a SQLite database that the host's
driver opens through Wine's ODBC. Checks that every operation answers byte for byte as the Linux
build answers on a copy of the same database, that a second copy ends at once with 0, that the
menu's commands sent to the hidden window stop, start and end the server, that a port taken by
another program gives the failed start while the process stays up, that the status window shows the
program's own status (and "Sair" ends the program while it is open), and that a copy that cannot
make its window (no display) ends with 1 and says why, instead of serving with nothing to close it by.

Usage: windows_e2e.py <windows-build-dir> <linux-server-executable> <source-dir>
Needs WINEPREFIX (a throwaway prefix) and DISPLAY (Xvfb) in the environment. Traffic goes to
loopback only; every wait is bounded.
"""
import glob
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ACTION = '"urn:VantelWebServiceIntf-IVantelWebService#Call"'
OPERATIONS = [
    ("GetEmployeeList", "<GetEmployeeList/>"),
    ("GetTables", "<GetTables/>"),
    ("GetConsumo", "<GetConsumo><Mesa>7</Mesa><Lugar>2</Lugar></GetConsumo>"),
    ("GetTotal", "<GetTotal><Mesa>7</Mesa><Lugar>2</Lugar></GetTotal>"),
    ("GetTotal of an empty seat", "<GetTotal><Mesa>99</Mesa><Lugar>1</Lugar></GetTotal>"),
    ("AcceptBill", "<AcceptBill><Empregado>1</Empregado><Mesa>7</Mesa><Lugar>2</Lugar><TipoPagamento>1</TipoPagamento>"
                   "<VD>0</VD><Nome>Jo\u00e3o Almeida</Nome><Contribuinte>123456789</Contribuinte></AcceptBill>"),
    ("GetLogo", "<GetLogo/>"),
    ("GetBanner", "<GetBanner/>"),
    ("GetCustomerName", "<GetCustomerName><Contribuinte>987654321</Contribuinte></GetCustomerName>"),
]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def soap(port, body, timeout=15):
    envelope = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
                'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>' + body +
                '</soap:Body></soap:Envelope>').encode("utf-8")
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("POST", "/soap/IVantelWebService", envelope,
                  {"Content-Type": "text/xml; charset=utf-8", "SOAPAction": ACTION})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def get(port, path, timeout=15):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("GET", path)
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def answers(port):
    try:
        status, body = soap(port, "<GetTables/>", timeout=5)
        return status == 200 and b"GetTablesResponse" in body
    except OSError:
        return False


def refused(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return False
    except OSError:
        return True


def tray_shown():
    """Whether Wine's own tray window (where icons sit without a desktop shell) is shown: Wine
    hides it when its last icon is removed."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Wine System Tray$"],
                           capture_output=True, timeout=20)
    return found.returncode == 0 and found.stdout.strip() != b""


def end(process):
    """Ends a process started here, by its PID, unless it has ended: SIGTERM, SIGKILL after 20 s,
    and collects it (10 s at most after SIGKILL)."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def lay_out(folder, source, database, port):
    os.makedirs(folder, exist_ok=True)
    udl = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=SQLite;Data Source=%s\r\n" % database
    with open(os.path.join(folder, "Vantel.UDL"), "wb") as f:
        f.write(b"\xff\xfe" + udl.encode("utf-16-le"))
    with open(os.path.join(folder, "VantelWebService.ini"), "wb") as f:
        f.write(b"[GERAL]\r\nPORTA=%d\r\n" % port)
    for image in ("logotipo.png", "banner.png"):
        shutil.copy(os.path.join(source, "scripts", "demo", image), folder)


def make_database(path, source):
    with open(os.path.join(source, "scripts", "demo", "demo-database.sql"), "rb") as sql:
        subprocess.run(["sqlite3", path], stdin=sql, stdout=subprocess.DEVNULL, check=True, timeout=60)


def main():
    build, linux_server, source = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="vantel-wine-e2e-")
    processes = []
    try:
        # Each server gets its own copy of the demo restaurant (AcceptBill writes to it). The host's
        # SQLite driver needs a host path, which a data link may name as it stands.
        win_db = os.path.join(work, "win.db")
        linux_db = os.path.join(work, "linux.db")
        make_database(win_db, source)
        make_database(linux_db, source)

        win_port, linux_port = free_port(), free_port()
        win_folder = os.path.join(work, "Restaura\u00e7\u00e3o")
        lay_out(win_folder, source, win_db, win_port)
        exe = os.path.join(win_folder, "VantelWebService.exe")
        shutil.copy(os.path.join(build, "VantelWebService.exe"), exe)
        linux_folder = os.path.join(work, "linux")
        lay_out(linux_folder, source, linux_db, linux_port)
        shutil.copy(linux_server, linux_folder)
        client = os.path.join(build, "tests", "windows", "shell_window_client.exe")

        def window(command, *args):
            return subprocess.run(["wine", client, command, *args], timeout=60,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

        def status_text():
            """What the status window shows, its lines ended with LF; empty when none is open."""
            run = subprocess.run(["wine", client, "status-text"], timeout=60, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
            return run.stdout.decode("utf-8", "replace").replace("\r", "") if run.returncode == 0 else ""

        # The Linux build, headless, with a runtime folder of its own.
        linux_env = dict(os.environ)
        linux_env.pop("DISPLAY", None)
        linux_env["XDG_RUNTIME_DIR"] = os.path.join(work, "runtime")
        os.makedirs(linux_env["XDG_RUNTIME_DIR"], mode=0o700)
        linux = subprocess.Popen([os.path.join(linux_folder, os.path.basename(linux_server))], env=linux_env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(linux)

        # Without a display the hidden window cannot be made: the program ends with 1 and says so,
        # and it never serves. Wine's desktop process runs with the display meanwhile (a desktop
        # process started without one would leave the next programs without windows too).
        check(wait_for(lambda: window("desktop") == 0, 60), "the desktop is ready")
        no_display = dict(os.environ)
        no_display.pop("DISPLAY", None)
        blind = subprocess.Popen(["wine", exe], env=no_display, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        processes.append(blind)
        try:
            said = blind.communicate(timeout=60)[1].decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            blind.kill()
            try:
                said = blind.communicate(timeout=20)[1].decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                said = ""  # a Windows process that it started holds its standard error
            said += " (still running after 60 s)"
        check(blind.returncode == 1 and "Unable to create the window of the tray icon" in said,
              "without a window the program ends with 1 and says why (exit code %s: %r)" % (blind.returncode, said[-300:]))
        check(window("find") == 1 and refused(win_port), "it left no window and no open port")
        check(wait_for(lambda: window("desktop") == 0, 60), "the desktop is ready again")

        started = time.monotonic()
        server = subprocess.Popen(["wine", exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(server)
        if not check(wait_for(lambda: answers(win_port), 120), "the Windows program answers GetTables"):
            return 1
        print("     (up in %.1f s)" % (time.monotonic() - started))
        check(wait_for(lambda: answers(linux_port), 60), "the Linux program answers GetTables")

        answered = {}
        for name, body in OPERATIONS:
            win = soap(win_port, body)
            lin = soap(linux_port, body)
            answered[name] = win[1].decode("utf-8")
            check(win[0] == 200 and win == lin, "%s answers as on Linux (%d bytes)" % (name, len(win[1])))
            if win != lin:
                print("     windows: %r\n     linux:   %r" % (win[1][:400], lin[1][:400]))
        # The answers hold the database's rows, non-ASCII text included, not a failure message.
        check("Mesa 7 (Lugar 2)" in answered["GetTables"], "GetTables lists the occupied seats")
        check("Ana Sousa" in answered["GetEmployeeList"], "GetEmployeeList lists the staff")
        check("Maria Gon\u00e7alves" in answered["GetCustomerName"], "GetCustomerName finds a name with a cedilla")
        check("\u00c1gua 0,5L" in answered["GetConsumo"], "GetConsumo lists the seat's lines, accents and all")
        status, body = get(win_port, "/wsdl/IVantelWebService")
        check(status == 200 and b"GetTables" in body, "the WSDL document is published")
        status, body = get(win_port, "/")
        check(status == 200 and b"IVantelWebService" in body, "the listing page is served")

        second = subprocess.run(["wine", exe], timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(second.returncode == 0, "a second copy ends with 0")
        check(server.poll() is None and answers(win_port), "the first copy still serves")

        check(window("find") == 0, "the hidden window is found by class and title")
        check(window("stop") == 0 and wait_for(lambda: refused(win_port), 30), '"Parar" closes the port')
        check(window("start") == 0 and wait_for(lambda: answers(win_port), 30), '"Iniciar" opens it again')

        # Another program takes the port while the server is stopped: the start fails, the process stays.
        window("stop")
        wait_for(lambda: refused(win_port), 30)
        blocker = socket.socket()
        # Our earlier connections may linger in TIME_WAIT on the port; on Linux this option lets a
        # listener bind over them, never over another listener.
        blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        blocker.bind(("0.0.0.0", win_port))
        blocker.listen(1)
        # Sent, not posted: it returns once the start has been tried.
        check(window("send", "start") == 0, '"Iniciar" is tried while the port is taken')
        check(server.poll() is None and window("find") == 0, "a port taken by another program leaves the process up")
        check(not answers(win_port), "the port stays the other program's")
        blocker.close()
        check(window("start") == 0 and wait_for(lambda: answers(win_port), 30), '"Iniciar" serves once the port is free')

        # The status window, asked for as the menu asks: the program's report, running on its port.
        check(window("status") == 0 and wait_for(lambda: "Estado: em execu\u00e7\u00e3o" in status_text(), 30),
              "the status window shows the program running")
        shown = status_text()
        check(str(win_port) in shown, "the status window names the port (%r)" % shown[:300])

        check(wait_for(tray_shown, 20), "the icon is in the tray")
        check(window("quit") == 0, '"Sair" is sent (the status window still open)')
        try:
            code = server.wait(timeout=60)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, '"Sair" ends the process with 0 (exit code %s)' % code)
        end(server)
        check(window("find") == 1, "the hidden window is gone")
        check(wait_for(lambda: not tray_shown(), 20), "the icon is gone from the tray")
        check(refused(win_port), "the port is closed")

        # The diagnostic log: a file in the user's local application data, lines ended with CR LF.
        logs = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                                      "Vantel", "VantelWebService.log"))
        text = ""
        if logs:
            with open(logs[0], "rb") as f:
                text = f.read().decode("utf-8", "replace")
        check(len(logs) == 1, "the log is in the local application data (%s)" % logs)
        for event in ("info program.start version=", "platform=windows", "info server.started port=%d" % win_port,
                      "info server.stopped by=operator", "error server.start_failed port=%d" % win_port,
                      "info program.exit handlers_left_running=no\r\n"):
            check(event in text, "the log tells %r" % event)
    finally:
        for p in processes:
            end(p)
        shutil.rmtree(work, ignore_errors=True)
    print("windows e2e: %s" % ("%d failure(s)" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
