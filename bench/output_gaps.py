#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal and times the gaps between the bytes it writes.

    python3 bench/output_gaps.py [--label TEXT] -- COMMAND [ARG...]

Prints one line: the time to the first byte, the longest gap between two bytes (and where it
ended, as the last printable text before it), the whole run, its exit code, and the load
average when it started. Gaps depend on load; give the load average with any figure.
"""
import os
import pty
import select
import sys
import time


def main():
    args = sys.argv[1:]
    label = ""
    if args[:1] == ["--label"]:
        label, args = args[1] + " ", args[2:]
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        sys.exit(__doc__)
    load = os.getloadavg()[0]
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(args[0], args)
    first = None
    last = start
    longest = 0.0
    longest_at = ""
    tail = b""
    while True:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        now = time.monotonic()
        if first is None:
            first = now - start
        elif now - last > longest:
            longest = now - last
            longest_at = tail.decode("utf-8", "replace").replace("\r", "\n").strip().split("\n")[-1][-60:]
        last = now
        tail = (tail + data)[-400:]
    _, status = os.waitpid(pid, 0)
    end = time.monotonic()
    first = end - start if first is None else first
    print(f"{label}first {first:.2f} s, longest gap {max(longest, first):.2f} s "
          f"(after: {longest_at!r}), run {end - start:.2f} s, exit {os.waitstatus_to_exitcode(status)}, "
          f"load {load:.1f}")


if __name__ == "__main__":
    main()
