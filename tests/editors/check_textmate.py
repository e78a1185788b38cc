#!/usr/bin/env python3
"""Checks the TextMate grammar of post definitions.

    check_textmate.py [--package PACKAGE] GRAMMAR CASES FIXTURE [POST...]

The grammar must be valid JSON whose every include names a rule of its repository and whose every
regular expression compiles (Python's re, close to the editors' Oniguruma for what the grammar
uses) and is not empty. Then a small tokenizer with the editors' rules (the leftmost match wins, an
earlier pattern on a tie, a region's end before its patterns) gives every character of FIXTURE its
scopes, which must be those of CASES; in every POST a # must begin a comment. PACKAGE, the VS
Code extension's manifest, must name the grammar by its file, its scope and its file type.
"""
import os
import json
import re
import sys

ROOT = "source.wirerev-post"


def fail(message):
    print("check_textmate: " + message, file=sys.stderr)
    sys.exit(1)


def check_structure(grammar):
    repository = grammar.get("repository", {})
    if grammar.get("scopeName") != ROOT or "patterns" not in grammar:
        fail("the grammar needs scopeName %s and patterns" % ROOT)
    problems = []

    def walk(node, where):
        if isinstance(node, list):
            for i, item in enumerate(node):
                walk(item, "%s[%d]" % (where, i))
            return
        if not isinstance(node, dict):
            return
        include = node.get("include")
        if include is not None and include != "$self":
            if not include.startswith("#") or include[1:] not in repository:
                problems.append("%s: include %s names no rule" % (where, include))
        for key in ("match", "begin", "end"):
            if key in node:
                if not isinstance(node[key], str) or node[key] == "" and key != "end":
                    problems.append("%s.%s: empty" % (where, key))
                    continue
                try:
                    re.compile(node[key])
                except re.error as error:
                    problems.append("%s.%s: %s" % (where, key, error))
        if "begin" in node and "end" not in node:
            problems.append("%s: begin without end" % where)
        for key, value in node.items():
            walk(value, where + "." + key)

    walk(grammar, "grammar")
    if problems:
        fail("\n".join(problems))


class Tokenizer:
    """Enough of a TextMate engine for this grammar: match, begin/end, captures, name,
    contentName, patterns and include; a region lasts over lines."""

    def __init__(self, grammar):
        self.repository = grammar["repository"]
        self.top = {"patterns": grammar["patterns"]}
        self.compiled = {}

    def regex(self, text):
        if text not in self.compiled:
            self.compiled[text] = re.compile(text)
        return self.compiled[text]

    def flatten(self, patterns, seen=()):
        rules = []
        for rule in patterns:
            include = rule.get("include")
            if include == "$self":
                rules.extend(self.flatten(self.top["patterns"], seen))
            elif include:
                target = self.repository[include[1:]]
                if include in seen:
                    continue
                if "match" in target or "begin" in target:
                    rules.append(target)
                else:
                    rules.extend(self.flatten(target.get("patterns", []), seen + (include,)))
            else:
                rules.append(rule)
        return rules

    @staticmethod
    def paint(scopes, start, end, name, stack_scopes):
        for i in range(start, end):
            if scopes[i] is None:
                scopes[i] = list(stack_scopes)
            if name:
                scopes[i].append(name)

    def captures(self, scopes, match, rule_captures, stack_scopes):
        for number, capture in sorted((rule_captures or {}).items(), key=lambda kv: int(kv[0])):
            group = int(number)
            if match.group(group) is not None:
                self.paint(scopes, match.start(group), match.end(group), capture.get("name"),
                           stack_scopes)

    def line(self, text, stack):
        """Scopes of each character of `text`, innermost last; `stack` holds the open regions
        and is carried to the next line."""
        scopes = [None] * len(text)
        pos = 0
        pushed_here = set()
        while True:
            region = stack[-1] if stack else None
            stack_scopes = [ROOT] + [s for r in stack for s in (r.get("name"), r.get("contentName"))
                                     if s]
            candidates = []
            if region is not None:
                candidates.append(("end", region))
            for rule in self.flatten(region["patterns"] if region else self.top["patterns"]):
                candidates.append(("rule", rule))
            best = None
            for kind, rule in candidates:
                pattern = rule["end"] if kind == "end" else rule.get("match", rule.get("begin"))
                if pattern is None:
                    continue
                found = self.regex(pattern).search(text, pos)
                if found and (best is None or found.start() < best[2].start()):
                    best = (kind, rule, found)
            gap_end = len(text) if best is None else best[2].start()
            self.paint(scopes, pos, gap_end, None, stack_scopes)
            if best is None:
                break
            kind, rule, found = best
            if kind == "end":
                outer = stack_scopes[: len(stack_scopes) - (1 if region.get("contentName") else 0)]
                self.paint(scopes, found.start(), found.end(), None, outer)
                self.captures(scopes, found, region.get("endCaptures"), outer)
                stack.pop()
            elif "match" in rule:
                self.paint(scopes, found.start(), found.end(), rule.get("name"), stack_scopes)
                self.captures(scopes, found, rule.get("captures"), stack_scopes)
            else:
                key = (id(rule), found.start())
                if key in pushed_here:
                    fail("a region begins again and again at column %d of: %s"
                         % (found.start() + 1, text))
                pushed_here.add(key)
                self.paint(scopes, found.start(), found.end(), rule.get("name"), stack_scopes)
                self.captures(scopes, found, rule.get("beginCaptures"), stack_scopes)
                stack.append(rule)
            if found.end() == found.start() and kind == "rule" and "match" in rule:
                pos = found.end() + 1
            else:
                pos = found.end()
            if pos > len(text):
                break
        return scopes


def tokenize(tokenizer, path):
    with open(path, encoding="ascii") as source:
        lines = source.read().split("\n")
    stack = []
    return lines, [tokenizer.line(line, stack) for line in lines]


def read_cases(path):
    """(case line, fixture line, text, TextMate scope, Vim group) of every case."""
    cases = []
    with open(path, encoding="ascii") as source:
        for number, line in enumerate(source, 1):
            if line.startswith("#") or not line.strip():
                continue
            fields = [f.strip() for f in line.split("|")]
            if len(fields) != 4:
                fail("%s:%d: four fields separated by |" % (path, number))
            cases.append((number, int(fields[0]), fields[1], fields[2], fields[3]))
    return cases


def find(text, target):
    occurrence = 1
    if "@" in target and target.rsplit("@", 1)[1].isdigit() and len(target) > 2:
        target, n = target.rsplit("@", 1)
        occurrence = int(n)
    at = -1
    for _ in range(occurrence):
        at = text.find(target, at + 1)
        if at < 0:
            return -1, target
    return at, target


def load_json(path):
    with open(path, encoding="utf-8") as source:
        try:
            return json.load(source)
        except json.JSONDecodeError as error:
            fail("%s: not valid JSON: %s" % (path, error))


def check_package(path, grammar_path, grammar):
    contributes = load_json(path).get("contributes", {})
    grammars = contributes.get("grammars", [])
    if not any(g.get("scopeName") == grammar["scopeName"] and
               os.path.basename(g.get("path", "")) == os.path.basename(grammar_path)
               for g in grammars):
        fail("%s: no grammar entry for %s with scope %s"
             % (path, os.path.basename(grammar_path), grammar["scopeName"]))
    extensions = [e for language in contributes.get("languages", [])
                  for e in language.get("extensions", [])]
    if ["." + t for t in grammar.get("fileTypes", [])] != extensions:
        fail("%s: the file types %s are not the grammar's %s"
             % (path, extensions, grammar.get("fileTypes")))


def main():
    package = None
    if len(sys.argv) > 2 and sys.argv[1] == "--package":
        package = sys.argv[2]
        del sys.argv[1:3]
    if len(sys.argv) < 4:
        fail("usage: check_textmate.py [--package PACKAGE] GRAMMAR CASES FIXTURE [POST...]")
    grammar = load_json(sys.argv[1])
    check_structure(grammar)
    if package:
        check_package(package, sys.argv[1], grammar)
    tokenizer = Tokenizer(grammar)

    lines, scopes = tokenize(tokenizer, sys.argv[3])
    wrong = []
    for case_line, line, target, expected, _ in read_cases(sys.argv[2]):
        if expected == "*":
            continue
        at, text = find(lines[line - 1], target)
        if at < 0:
            fail("case line %d: %r is not in line %d" % (case_line, target, line))
        for i in range(at, at + len(text)):
            innermost = scopes[line - 1][i][-1]
            want = ROOT if expected == "-" else expected
            if innermost != want:
                wrong.append("line %d %r: column %d is %s, not %s"
                             % (line, target, i + 1, " ".join(scopes[line - 1][i]), want))
                break
    if wrong:
        fail("\n".join(wrong))

    for post in sys.argv[4:]:
        post_lines, post_scopes = tokenize(tokenizer, post)
        for number, (text, line_scopes) in enumerate(zip(post_lines, post_scopes), 1):
            # A comment is a comment wherever it stands.
            at = text.find("#")
            if at >= 0 and line_scopes[at][-1] != "comment.line.number-sign.wirerev-post":
                fail("%s:%d: the # at column %d is not a comment" % (post, number, at + 1))
    print("check_textmate: %d cases, %d posts" % (len(read_cases(sys.argv[2])),
                                                 len(sys.argv) - 4))


if __name__ == "__main__":
    main()
