# serve_https.py FOLDER CERT KEY READY: serves FOLDER over HTTPS on
# 127.0.0.1:443 with the certificate and its key, for the install test's
# hosts inside a network namespace of its own; writes READY once it listens.
# Runs until it is killed.
import functools
import http.server
import ssl
import sys


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    # A client may hang up before a file is whole (the validator reads only
    # what it needs): that is no error of the test's.
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


folder, cert, key, ready = sys.argv[1:5]
server = Server(("127.0.0.1", 443), functools.partial(Quiet, directory=folder))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(ready, "w").close()
server.serve_forever()
