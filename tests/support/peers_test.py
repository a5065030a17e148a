#!/usr/bin/env python3
"""Holds peers.py to its rule: under KESTRIN_REQUIRE_PEERS a peer that is
not on PATH fails the test naming it, and without it the peer is left out
with a line; peers that are there are always kept."""
import io
import os
import sys
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import PeerMissing, present_peers  # noqa: E402

ABSENT = "kestrin-no-such-peer"


class PeersRule(unittest.TestCase):
    def setUp(self):
        self.saved = os.environ.get("KESTRIN_REQUIRE_PEERS")

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("KESTRIN_REQUIRE_PEERS", None)
        else:
            os.environ["KESTRIN_REQUIRE_PEERS"] = self.saved

    def test_a_missing_peer_fails_when_peers_are_required(self):
        for value in ("1", "yes"):
            os.environ["KESTRIN_REQUIRE_PEERS"] = value
            with self.assertRaises(PeerMissing) as raised:
                present_peers("sh", ABSENT)
            self.assertIn("peer missing: " + ABSENT, str(raised.exception))

    def test_a_missing_peer_is_left_out_and_named_otherwise(self):
        for value in (None, "", "0"):
            if value is None:
                os.environ.pop("KESTRIN_REQUIRE_PEERS", None)
            else:
                os.environ["KESTRIN_REQUIRE_PEERS"] = value
            out = io.StringIO()
            with redirect_stdout(out):
                self.assertEqual(present_peers("sh", ABSENT), ["sh"])
            self.assertIn("peer missing: " + ABSENT, out.getvalue())

    def test_present_peers_are_kept_in_order(self):
        os.environ["KESTRIN_REQUIRE_PEERS"] = "1"
        self.assertEqual(present_peers("true", "sh"), ["true", "sh"])


if __name__ == "__main__":
    unittest.main()
