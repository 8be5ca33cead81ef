"""End-to-end harness: the real program in a real window on a private X display, against a
loopback HTTPS stand-in of the hosted application, inside a sandbox whose only network is
loopback. See session.py."""
