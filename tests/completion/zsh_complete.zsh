# Types LINE and a Tab into an interactive zsh that has the completion
# functions of FPATH_DIR, in WORK_DIR, and prints what the completion
# offered, one match a line, then "BUFFER=" and the line as the Tab left it.
# Used by completion_test.sh; run as: zsh -f zsh_complete.zsh FPATH_DIR WORK_DIR LINE
zmodload zsh/zpty || exit 2
fpath_dir=$1 work_dir=$2 typed=$3
out=$(mktemp)

zpty shell zsh -f -i
# No prompt to wait through, no listing to page through; every compadd
# writes its matches before it adds them.
zpty -w shell "PS1= RPS1=; unsetopt autolist beep; cd ${(q)work_dir}"
zpty -w shell "fpath=(${(q)fpath_dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \$m >>${(q)out}; builtin compadd \"\$@\"; }"
# One key (Ctrl-X Ctrl-T) completes as Tab does and then writes the line:
# another key sent right after a Tab may be lost while the completion runs.
zpty -w shell "tab-then-dump() { zle expand-or-complete; print -r -- \"BUFFER=\$BUFFER\" >>${(q)out}; print -r -- DONE >>${(q)out}; }; zle -N tab-then-dump; bindkey '^X^T' tab-then-dump"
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
if [[ $(tail -n 1 $out) != DONE ]]; then
  print -u2 "no answer from zsh for: $typed"
  rm -f $out
  exit 1
fi
grep -v '^BUFFER=\|^DONE$' $out | sort -u
grep '^BUFFER=' $out
rm -f $out
