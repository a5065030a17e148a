#!/usr/bin/python3
"""Random integer expressions of the layout language with their values.

Prints one line per expression, the text and its value separated by a tab.
Integers are 32-bit and wrap; division truncates toward zero; the most
negative integer stands for "no value" and spreads through arithmetic;
x / 0 and x % 0 give no value.
"""
import random
import sys

UNDEFINED = -2**31


def wrap(v):
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def divide(a, b):
    if b == 0:
        return UNDEFINED
    q = abs(a) // abs(b)
    return wrap(q if (a < 0) == (b < 0) else -q)


def remainder(a, b):
    if b == 0:
        return UNDEFINED
    if b == -1:
        return 0
    return wrap(a - b * divide(a, b))


def literal(rng):
    pick = rng.random()
    if pick < 0.6:
        return rng.randint(0, 20)
    if pick < 0.95:
        return rng.randint(0, 2**31 - 1)
    return rng.choice([2**31, 2**32 - 1, 2**32 + 5])


def expression(rng, depth):
    """Answers (text, value)."""
    if depth == 0 or rng.random() < 0.25:
        n = literal(rng)
        return str(n), wrap(n)
    kind = rng.random()
    if kind < 0.15:
        text, value = expression(rng, depth - 1)
        if not text.isdigit() and not text.startswith('-'):
            text = '(' + text + ')'
        return '-' + text, value if value == UNDEFINED else wrap(-value)
    if kind < 0.25:
        text, value = expression(rng, depth - 1)
        return '(' + text + ')', value
    op = rng.choice('+-*/%')
    left, a = expression(rng, depth - 1)
    right, b = expression(rng, depth - 1)
    # Parentheses keep the tree's order whatever the precedence.
    text = '(' + left + ') ' + op + ' (' + right + ')'
    if a == UNDEFINED or b == UNDEFINED:
        return text, UNDEFINED
    if op == '+':
        return text, wrap(a + b)
    if op == '-':
        return text, wrap(a - b)
    if op == '*':
        return text, wrap(a * b)
    if op == '/':
        return text, divide(a, b)
    return text, remainder(a, b)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rng = random.Random(80)
    for _ in range(count):
        text, value = expression(rng, 6)
        print(text + '\t' + str(value))


main()
