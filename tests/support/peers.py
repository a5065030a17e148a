"""Test support for the Python tests: the independent programs a test checks
against, under the rule tests/support/Peers.h keeps for the C++ suites. A
peer that cannot start is left out with a line naming it, except where
KESTRIN_REQUIRE_PEERS is set (as scripts/test sets it): there the test fails
naming what is missing, so that a run without its peers can never pass as
one that checked.
"""
import os
import shutil


class PeerMissing(Exception):
    pass


def peers_required():
    return os.environ.get("KESTRIN_REQUIRE_PEERS", "") not in ("", "0")


def present_peers(*names):
    """The programs of `names` found on PATH; raises PeerMissing naming the
    others under KESTRIN_REQUIRE_PEERS, else says which are left out."""
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        if peers_required():
            raise PeerMissing("peer missing: " + ", ".join(missing))
        print("peer missing: %s (its checks are left out)" % ", ".join(missing))
    return [name for name in names if name not in missing]
