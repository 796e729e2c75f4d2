#!/usr/bin/python3
"""The AMQP 1.0 peer of the CFX tests: listens on 127.0.0.1, takes messages on the addresses it
is told exist, writes each one as a JSON line (time received, message id, subject, body) and
only then accepts it, so a line in the file means the station was told "accepted" at most
after it. A message whose body holds --reject-text is rejected with a reason; a link to an
unknown address is refused with amqp:not-found; --refuse-login refuses every login;
--accept-delay-ms leaves each message written but not yet accepted for a while (a broker killed
then has taken messages the sender must send again). Writes "ready" to --ready-file once it
listens."""
import argparse
import json
import os
import sys
import time

from proton import Condition, Delivery
from proton.handlers import MessagingHandler
from proton.reactor import Container


class AcceptLater:
    def __init__(self, peer, delivery):
        self.peer = peer
        self.delivery = delivery

    def on_timer_task(self, event):
        self.peer.accept(self.delivery)


class Peer(MessagingHandler):
    def __init__(self, args):
        super().__init__(prefetch=20, auto_accept=False)
        self.args = args
        self.out = open(args.out, "a", encoding="utf-8")
        self.refused = set()

    def on_start(self, event):
        event.container.listen("127.0.0.1:%d" % self.args.port)
        with open(self.args.ready_file, "w") as ready:
            ready.write("ready\n")

    def on_connection_bound(self, event):
        sasl = event.transport.sasl()
        # The built-in SASL of a server offers no PLAIN: a login is refused by offering none.
        sasl.allowed_mechs("EXTERNAL" if self.args.refuse_login else "ANONYMOUS PLAIN")

    def on_link_opening(self, event):
        link = event.link
        address = link.remote_target.address if link.is_receiver else link.remote_source.address
        link.source.copy(link.remote_source)
        link.target.copy(link.remote_target)
        if link.is_receiver and address not in self.args.address:
            self.refused.add(link)

    def on_link_opened(self, event):
        link = event.link
        if link in self.refused:
            self.refused.discard(link)
            link.condition = Condition("amqp:not-found", "no node named %s" % link.remote_target.address)
            link.close()

    def on_message(self, event):
        message = event.message
        body = message.body
        text = body.decode("utf-8") if isinstance(body, (bytes, bytearray, memoryview)) else str(body)
        if self.args.reject_text and self.args.reject_text in text:
            delivery = event.delivery
            delivery.local.condition = Condition("amqp:precondition-failed",
                                                 "message refused: it holds %s" % self.args.reject_text)
            delivery.update(Delivery.REJECTED)
            delivery.settle()
            return
        line = {"received": time.time(), "id": str(message.id), "subject": message.subject,
                "content_type": message.content_type, "body": text}
        self.out.write(json.dumps(line) + "\n")
        self.out.flush()
        if self.args.accept_delay_ms > 0:
            event.container.schedule(self.args.accept_delay_ms / 1000.0, AcceptLater(self, event.delivery))
        else:
            self.accept(event.delivery)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--address", action="append", default=[])
    parser.add_argument("--reject-text", default="")
    parser.add_argument("--refuse-login", action="store_true")
    parser.add_argument("--accept-delay-ms", type=int, default=0)
    args = parser.parse_args()
    Container(Peer(args)).run()


if __name__ == "__main__":
    sys.exit(main())
