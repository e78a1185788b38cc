#!/usr/bin/env python3
"""Checks the Vim syntax file of post definitions in a real Vim, headless.

    check_vim.py VIM RUNTIME CASES FIXTURE [POST...]

Vim starts without any user setup, with RUNTIME (editors/vim) first in 'runtimepath', and opens
FIXTURE and every POST: each must get the file type wirerevpost from its .pst name and load the
syntax without an error. The innermost syntax group of every character of FIXTURE must be the one
CASES gives (the cases check_textmate.py reads).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_textmate import find, read_cases  # noqa: E402

DUMP = r"""
set nocompatible
let &runtimepath = g:runtime . ',' . &runtimepath
filetype on
syntax on
let s:out = []
for s:file in g:files
  let v:errmsg = ''
  execute 'edit ' . fnameescape(s:file)
  call add(s:out, 'file ' . s:file . ' type=' . &filetype . ' syntax='
        \ . get(b:, 'current_syntax', '') . ' error=' . v:errmsg)
  for s:lnum in range(1, line('$'))
    let s:groups = []
    for s:col in range(1, len(getline(s:lnum)))
      call add(s:groups, synIDattr(synID(s:lnum, s:col, 1), 'name'))
    endfor
    call add(s:out, join(s:groups, ','))
  endfor
  bwipeout!
endfor
call writefile(s:out, g:output)
qall!
"""


def fail(message):
    print("check_vim: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) < 5:
        fail("usage: check_vim.py VIM RUNTIME CASES FIXTURE [POST...]")
    vim, runtime, cases_path, fixture = sys.argv[1:5]
    files = [os.path.abspath(f) for f in [fixture] + sys.argv[5:]]
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "dump.vim")
        output = os.path.join(work, "groups.txt")
        with open(script, "w", encoding="ascii") as f:
            f.write(DUMP)
        setup = "let g:runtime = %s | let g:output = %s | let g:files = [%s]" % (
            repr(os.path.abspath(runtime)), repr(output), ", ".join(repr(f) for f in files))
        run = subprocess.run([vim, "-N", "-u", "NONE", "-i", "NONE", "-n", "-es",
                              "--cmd", setup, "-S", script],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or not os.path.exists(output):
            fail("vim ended with status %d: %s%s" % (run.returncode, run.stdout, run.stderr))
        with open(output, encoding="ascii") as f:
            dumped = f.read().split("\n")

    groups = {}
    at = 0
    while at < len(dumped) and dumped[at].startswith("file "):
        head = dumped[at]
        path = head[5:head.index(" type=")]
        if " type=wirerevpost " not in head or " syntax=wirerevpost " not in head:
            fail("%s: file type or syntax not set: %s" % (path, head))
        if not head.endswith(" error="):
            fail("%s: loading the syntax failed: %s" % (path, head))
        with open(path, encoding="ascii") as f:
            count = len(f.read().rstrip("\n").split("\n"))
        groups[path] = [line.split(",") if line else [] for line in
                        dumped[at + 1:at + 1 + count]]
        at += 1 + count

    if set(groups) != set(files):
        fail("vim opened %d of the %d files" % (len(groups), len(files)))
    with open(fixture, encoding="ascii") as f:
        lines = f.read().split("\n")
    wrong = []
    cases = read_cases(cases_path)
    for case_line, line, target, _, want in cases:
        if want == "*":
            continue
        column, text = find(lines[line - 1], target)
        if column < 0:
            fail("case line %d: %r is not in line %d" % (case_line, target, line))
        for i in range(column, column + len(text)):
            group = groups[os.path.abspath(fixture)][line - 1][i]
            if group != ("" if want == "-" else want):
                wrong.append("line %d %r: column %d is %r, not %s"
                             % (line, target, i + 1, group, want))
                break
    if wrong:
        fail("\n".join(wrong))
    print("check_vim: %d cases, %d files" % (len(cases), len(files)))


if __name__ == "__main__":
    main()
