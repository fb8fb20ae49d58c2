#!/usr/bin/env python3
"""lava-http.py gives the files of the job's folder and nothing else, whatever the guest asks."""
import os
import subprocess
import sys
import tempfile
import unittest

HTTP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lava-http.py")


class LavaHttpTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        top = self.folder.name
        self.download = os.path.join(top, "tmp")
        self.job = os.path.join(self.download, "job1")
        os.makedirs(os.path.join(self.job, "overlay"))
        # A sibling whose name starts with the job's, and a file outside the download folder.
        os.makedirs(os.path.join(self.download, "job10"))
        with open(os.path.join(self.job, "overlay", "overlay.tar.gz"), "wb") as file:
            file.write(b"\x1f\x8b overlay bytes")
        with open(os.path.join(self.download, "job10", "other.tar.gz"), "wb") as file:
            file.write(b"another job's")
        with open(os.path.join(top, "secret"), "wb") as file:
            file.write(b"not for the guest")
        os.symlink(os.path.join(top, "secret"), os.path.join(self.job, "link"))

    def tearDown(self):
        self.folder.cleanup()

    def ask(self, request):
        done = subprocess.run([sys.executable, HTTP, self.download, self.job], input=request,
                              capture_output=True, timeout=30, check=True)
        head, _, body = done.stdout.partition(b"\r\n\r\n")
        return head.split(b"\r\n")[0].decode(), body

    def test_the_jobs_file_is_given_whole(self):
        status, body = self.ask(b"GET /tmp/job1/overlay/overlay.tar.gz HTTP/1.1\r\n"
                                b"Host: 10.0.2.100\r\nUser-Agent: Wget\r\n\r\n")
        self.assertEqual(status, "HTTP/1.0 200 OK")
        self.assertEqual(body, b"\x1f\x8b overlay bytes")

    def test_nothing_outside_the_jobs_folder(self):
        for path in (b"/tmp/job10/other.tar.gz", b"/tmp/job1/../../secret",
                     b"/tmp/../secret", b"/tmp/job1/link", b"/tmp/job1/overlay",
                     b"/tmp/job1/missing", b"/tmp//etc/passwd"):
            with self.subTest(path=path):
                status, body = self.ask(b"GET " + path + b" HTTP/1.0\r\n\r\n")
                self.assertEqual(status, "HTTP/1.0 404 Not Found")
                self.assertNotIn(b"not for the guest", body)
                self.assertNotIn(b"another job's", body)

    def test_only_a_plain_get_of_tmp(self):
        for request in (b"POST /tmp/job1/overlay/overlay.tar.gz HTTP/1.0\r\n\r\n",
                        b"GET /job1/overlay/overlay.tar.gz HTTP/1.0\r\n\r\n",
                        b"GET /tmp/job1/overlay/overlay.tar.gz\r\n\r\n", b""):
            with self.subTest(request=request):
                status, body = self.ask(request)
                self.assertEqual(status, "HTTP/1.0 400 Bad Request")
                self.assertNotIn(b"overlay bytes", body)


if __name__ == "__main__":
    unittest.main()
