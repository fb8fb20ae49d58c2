#!/usr/bin/env python3
"""Answers one HTTP GET on standard input and output with a file of the LAVA job's folder.

qemu runs it for each connection of the guest to its forwarded address (guestfwd ... cmd:), in
place of the web server through which a LAVA worker hands its overlay to a station: the URL
http://ADDRESS/tmp/PATH names DISPATCHER_DOWNLOAD_DIR/PATH. Only files inside ROOT (the job's
own folder in it) are given; any other path, or a request that is not a plain GET, is refused.

    lava-http.py DOWNLOAD_DIR ROOT
"""
import os
import shutil
import sys


def answer(out, status, text):
    body = (text + "\n").encode()
    out.write(f"HTTP/1.0 {status}\r\nContent-Type: text/plain\r\n"
              f"Content-Length: {len(body)}\r\n\r\n".encode() + body)


def main():
    download_dir, root = (os.path.realpath(path) for path in sys.argv[1:3])
    source, out = sys.stdin.buffer, sys.stdout.buffer
    request = source.readline(8192).decode("latin-1").split()
    while source.readline(8192).strip():
        pass
    if len(request) != 3 or request[0] != "GET" or not request[1].startswith("/tmp/"):
        answer(out, "400 Bad Request", "only GET /tmp/PATH")
        return
    path = os.path.realpath(os.path.join(download_dir, request[1][len("/tmp/"):]))
    if os.path.commonpath([path, root]) != root or not os.path.isfile(path):
        answer(out, "404 Not Found", "no such file of this job")
        return
    with open(path, "rb") as file:
        out.write(f"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  f"Content-Length: {os.fstat(file.fileno()).st_size}\r\n\r\n".encode())
        shutil.copyfileobj(file, out)
    out.flush()


if __name__ == "__main__":
    main()
