# Test sources compiled alone in unity builds: each defines a file-local name
# another file of its program also defines (or leaks a using-directive).
# Putting its body in a namespace named after the file (inside any namespace
# it reopens) lets a file leave the list; none needs it now.
set(KESTRIN_TEST_UNITY_SKIP)
