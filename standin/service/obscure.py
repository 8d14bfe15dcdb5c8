"""The service's side of the client's string obscuring: the "stamp" of a node.

A stamp is base64 of a "#"-separated text of enciphered bytes (a generalized Feistel cipher over
[0, 500) with Speck64/128 as round function, cycle walking). The enciphered plain text is 27
random filler characters, the node key with its first and last two bytes exchanged, and 73 more
filler characters. The client hands the base64-decoded stamp to the tunnel core, which undoes the
rest. Seed and cipher parameters come from deploy/deployment.json, as the client's do.
"""

import base64
import math
import random

_MASK32 = 0xFFFFFFFF
_MASK64 = 0xFFFFFFFFFFFFFFFF
_RANDOM_CHARS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
_BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def _ror(x, r):
    return ((x >> r) | (x << (32 - r))) & _MASK32


def _rol(x, r):
    return ((x << r) | (x >> (32 - r))) & _MASK32


def _speck_expand(key):
    round_keys = [key[0]]
    l = [key[1], key[2], key[3]]
    for i in range(26):
        l[i % 3] = ((_ror(l[i % 3], 8) + round_keys[i]) & _MASK32) ^ i
        round_keys.append(_rol(round_keys[i], 3) ^ l[i % 3])
    return round_keys


def _speck_encrypt(y, x, round_keys):
    for k in round_keys:
        x = ((_ror(x, 8) + y) & _MASK32) ^ k
        y = _rol(y, 3) ^ x
    return y, x


class Gfc:
    """The Feistel permutation of [0, range) with the built-in parameters."""

    def __init__(self, seed, domain=500, rounds=6):
        self.range = domain
        self.rounds = rounds
        self.a = self.b = int(math.ceil(math.sqrt(domain)))
        self.keys = [
            _speck_expand([seed & _MASK32, (seed >> 32) & _MASK32, i & _MASK32, (i >> 32) & _MASK32])
            for i in range(rounds)
        ]

    def _f(self, j, value):
        y, x = _speck_encrypt(value & _MASK32, (value >> 32) & _MASK32, self.keys[j - 1])
        return (x << 32) | y

    def _fe(self, m):
        left, right = m % self.a, m // self.a
        for j in range(1, self.rounds + 1):
            t = (left + self._f(j, right)) & _MASK64
            t = t % self.a if j % 2 == 1 else t % self.b
            left, right = right, t
        return self.a * left + right if self.rounds % 2 == 1 else self.a * right + left

    def _fe_inv(self, c):
        if self.rounds % 2 == 1:
            right, left = c % self.a, c // self.a
        else:
            left, right = c % self.a, c // self.a
        for j in range(self.rounds, 0, -1):
            mod = self.a if j % 2 == 1 else self.b
            t = (right + mod - (self._f(j, left) % mod)) % mod
            right, left = left, t
        return self.a * right + left

    def encrypt(self, x):
        y = self._fe(x)
        while y >= self.range:
            y = self._fe(y)
        return y

    def decrypt(self, y):
        x = self._fe_inv(y)
        while x >= self.range:
            x = self._fe_inv(x)
        return x


def is_base64(text):
    """Whether the client's strict base64 decoder accepts the text."""
    try:
        base64_decode(text)
        return True
    except ValueError:
        return False


def base64_decode(text):
    """The client's decoder: strict alphabet, no white space, "=" only as one or two fill."""
    if len(text) % 4:
        raise ValueError("Not multiple of 4")
    for i, ch in enumerate(text):
        if ch == "=":
            if len(text) - i not in (1, 2):
                raise ValueError("Error: not one or two pad characters")
            break
        if ch not in _BASE64_ALPHABET:
            raise ValueError("Error: unknown")
    return base64.b64decode(text.encode("ascii"), validate=False)


def swap_ends(data):
    """Exchanges the first and the last two bytes, as the client's simple scrambling does."""
    data = bytearray(data.split(b"\0", 1)[0])
    if len(data) >= 4:
        data[0], data[1], data[-2], data[-1] = data[-2], data[-1], data[0], data[1]
    return bytes(data)


class Obscurer:
    def __init__(self, seed):
        self._gfc = Gfc(seed)
        self._table = [self._gfc.encrypt(b) for b in range(256)]

    def gfc_encrypt(self, data):
        return "#" + "".join("%d#" % self._table[b] for b in data)

    def gfc_decrypt(self, text):
        out = bytearray()
        for piece in text.split("#")[:-1]:
            if piece:
                out.append(self._gfc.decrypt(int(piece, 0)) & 0xFF)
        return bytes(out)

    def obscure(self, text):
        """The stamp of a node key (text or bytes)."""
        raw = text.encode("utf-8") if isinstance(text, str) else text
        as_text = raw.decode("latin-1")
        encoded = as_text if is_base64(as_text) else base64.b64encode(raw).decode("ascii")
        payload = base64_decode(encoded)
        if len(payload) > 255:
            raise ValueError("key longer than 255 bytes")
        filler = "".join(random.choice(_RANDOM_CHARS) for _ in range(100)).encode("ascii")
        plain = filler[:27] + swap_ends(payload) + filler[27:]
        return base64.b64encode(self.gfc_encrypt(plain).encode("ascii")).decode("ascii")

    def unobscure(self, stamp):
        """The key bytes of a stamp (what the tunnel core recovers)."""
        plain = self.gfc_decrypt(base64.b64decode(stamp).decode("ascii"))
        plain = plain.split(b"\0", 1)[0]
        return swap_ends(plain[27:-73]) if len(plain) > 100 else b""


if __name__ == "__main__":
    # obscure.py DEPLOYMENT_JSON KEY...: one stamp per line, for checking against the client.
    import json
    import sys

    with open(sys.argv[1], encoding="utf-8") as f:
        obscurer = Obscurer(int(json.load(f)["gfc_seed"]))
    for key in sys.argv[2:]:
        print(obscurer.obscure(key))
