# Types LINE and a Tab into an interactive zsh that has the completion
# functions of FPATH_DIR, in WORK_DIR, and prints what the completion
# offered, one match a line, then the "option:description" entries it gave
# _describe after "DESCRIBED=", and the line as the Tab left it after
# "BUFFER=". The locale is the one this runs in. Used by completion_test.sh; run as:
#   zsh -f zsh_complete.zsh FPATH_DIR WORK_DIR LINE
zmodload zsh/zpty || exit 2
fpath_dir=$1 work_dir=$2 typed=$3
out=$(mktemp) setup=$(mktemp)

# What the shell under test runs first: no prompt, no listing to page
# through; every compadd writes the matches it is given before it adds them,
# and _describe the entries of the arrays it is given. One key, Ctrl-X
# Ctrl-T, completes as Tab does and then writes the line: another key sent
# right after a Tab may be lost while the completion runs.
cat >$setup <<'SETUP'
PS1= RPS1=
unsetopt autolist beep
fpath=($kestorin_fpath $fpath)
autoload -Uz compinit
compinit -u -D
compadd() {
  local -a matches
  builtin compadd -O matches "$@"
  print -rl -- $matches >>$kestorin_out
  builtin compadd "$@"
}
autoload +X _describe
functions[kestorin_real_describe]=$functions[_describe]
_describe() {
  local name
  for name in "$@"; do
    [[ $name == [A-Za-z_]* && ${(tP)name} == array* ]] &&
      print -rl -- "DESCRIBED="${^${(P)name}} >>$kestorin_out
  done
  kestorin_real_describe "$@"
}
tab-then-dump() {
  zle expand-or-complete
  print -r -- "BUFFER=$BUFFER" >>$kestorin_out
  print -r -- DONE >>$kestorin_out
}
zle -N tab-then-dump
bindkey '^X^T' tab-then-dump
SETUP

zpty shell zsh -f -i
zpty -w shell "kestorin_fpath=${(q)fpath_dir} kestorin_out=${(q)out}; source ${(q)setup}; cd ${(q)work_dir}"
# Typed only once the line editor waits for keys: before, the terminal is
# still in line mode and keeps its own control keys.
zpty -w shell "print -r -- READY-FOR-KEYS"
local echoed
zpty -r shell echoed '*READY-FOR-KEYS*READY-FOR-KEYS*' || { print -u2 "zsh did not start"; exit 1; }
zpty -n -w shell "$typed"$'\C-x\C-t'
# What the shell echoes is read and dropped, or the terminal fills and the
# shell stops.
for (( tries = 0; tries < 200; tries++ )); do
  while zpty -r -t shell echoed; do :; done
  [[ -s $out && $(tail -n 1 $out) == DONE ]] && break
  sleep 0.05
done
zpty -d shell
rm -f $setup
if [[ $(tail -n 1 $out) != DONE ]]; then
  print -u2 "no answer from zsh for: $typed"
  rm -f $out
  exit 1
fi
grep -v '^BUFFER=\|^DESCRIBED=\|^DONE$' $out | sort -u
grep '^DESCRIBED=' $out | sort -u
grep '^BUFFER=' $out
rm -f $out
