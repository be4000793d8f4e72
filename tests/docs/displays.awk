# The transcripts of a rendered manual page as a plan: "B" starts one, "C..."
# is a command, "O..." a line of its output. A transcript is a display whose
# lines begin with the prompt (awk -v prompt='$ '); it ends at the first line
# less indented than its prompts, and blank lines at its end are layout, not
# output.
function indent(s) { match(s, /^ */); return RLENGTH }
index($0, prompt) == indent($0) + 1 {
    n = indent($0)
    if (!inside || n != at) { print "B"; inside = 1; at = n }
    else for (; blank > 0; blank--) print "O"
    blank = 0
    print "C" substr($0, n + length(prompt) + 1)
    next
}
inside && /^ *$/ { blank++; next }
inside && indent($0) >= at {
    for (; blank > 0; blank--) print "O"
    print "O" substr($0, at + 1)
    next
}
{ inside = 0; blank = 0 }
