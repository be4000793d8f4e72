# The comparison for the benchmark: kestorin -d -u HANDLE as an awk one-liner
# (three- and five-digit room headers, handle column searched for the text).
# Run with LC_ALL=C and -v h=HANDLE.
/^[0-9][0-9][0-9]\/[0-9][0-9][0-9]   ([A-Z][A-Z][A-Z][0-9][0-9][0-9][0-9][0-9]|\*\*\*\*\*\*\*\*)/ { d = index(substr($0, 21, 16), h) > 0 }
/^[0-9][0-9][0-9][0-9][0-9]\/[0-9][0-9][0-9][0-9][0-9] ([A-Z][A-Z][A-Z][0-9][0-9][0-9][0-9][0-9]|\*\*\*\*\*\*\*\*)/ { d = index(substr($0, 23, 16), h) > 0 }
d
