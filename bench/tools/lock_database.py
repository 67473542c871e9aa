#!/usr/bin/env python3
"""A fault tool for the fault script: holds a write lock on an SQLite database for a while, as another
program writing to it would.

  lock_database.py DATABASE SECONDS

Begins an immediate transaction (no other connection can write until it ends), prints "locked" once
it holds the lock, sleeps SECONDS, rolls back and prints "released".
"""
import sqlite3
import sys
import time


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    database, seconds = sys.argv[1], float(sys.argv[2])
    connection = sqlite3.connect(database, timeout=10, isolation_level=None)
    connection.execute("BEGIN IMMEDIATE")
    print("locked", flush=True)
    time.sleep(seconds)
    connection.execute("ROLLBACK")
    connection.close()
    print("released", flush=True)


if __name__ == "__main__":
    main()
