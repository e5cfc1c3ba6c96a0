#!/usr/bin/env python3
"""The manual pages say what the programs' help says.

Every option that `tavelin-cli --help`, `tavelin-cli help COMMAND` or `tavelin --help` lists has
an entry in the page (a line `*--option* _VALUE_` followed by a tab-indented description), in
the section of that command; every entry in a page is an option the help lists; every command
has its section; the exit statuses of --help are explained; the examples use options that exist;
and the generated pages format without a warning. Each failure says which option is missing
from which page and where it goes.

usage: man_pages_test.py CLI_PROGRAM MAN_SOURCE_DIR MAN_BUILD_DIR [GUI_PROGRAM]
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_help import actions, commands, options_in, run  # noqa: E402

problems = []


def problem(text):
    problems.append(text)


class Page:
    """A scdoc page: its sections ("# NAME"), their subsections ("## copy") and, in each, the
    options it describes (term lines starting with *-) and the text of its literal blocks."""

    def __init__(self, path):
        self.path = path
        self.sections = {}  # "COMMANDS" -> {"": [...], "copy": [...]}: lines per subsection
        section, sub, literal = None, "", False
        with open(path, encoding="utf-8") as f:
            for line in f.read().splitlines():
                if line.startswith("```"):
                    literal = not literal
                elif not literal and line.startswith("# "):
                    section, sub = line[2:].strip(), ""
                    self.sections.setdefault(section, {"": []})
                    continue
                elif not literal and line.startswith("## ") and section:
                    sub = line[3:].strip()
                    self.sections[section].setdefault(sub, [])
                    continue
                if section:
                    self.sections[section][sub].append(("literal" if literal else "text", line))

    def name(self):
        return os.path.basename(self.path)

    def described(self, section, sub=None):
        """The options with an entry in a section (in one subsection, or in all of them)."""
        found = set()
        for s, lines in self.sections.get(section, {}).items():
            if sub is not None and s != sub:
                continue
            for kind, line in lines:
                if kind == "text" and line.startswith("*-"):
                    found |= set(re.findall(r"\*(--?[A-Za-z][A-Za-z0-9-]*)\*", line))
        return found

    def described_anywhere(self):
        found = set()
        for section in self.sections:
            found |= self.described(section)
        return found

    def text(self, section):
        return "\n".join(line for lines in self.sections.get(section, {}).values()
                         for _, line in lines)

    def example_lines(self):
        """The command lines of EXAMPLES, continuation lines joined."""
        joined, current = [], ""
        for lines in self.sections.get("EXAMPLES", {}).values():
            for kind, line in lines:
                if kind != "literal" or line.startswith("```"):
                    continue
                current += " " + line.strip().rstrip("\\")
                if not line.rstrip().endswith("\\"):
                    joined.append(current.strip())
                    current = ""
        return joined


REQUIRED = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
            "ENVIRONMENT", "EXAMPLES", "SEE ALSO"]


def check_common(page, help_text):
    for section in REQUIRED:
        if section not in page.sections:
            problem(f"{page.name()}: has no '# {section}' section")
    files = page.text("FILES")
    for path in ["tasks.db", "Tavelin/Tavelin.conf", "autostart/Tavelin.desktop"]:
        if path not in files:
            problem(f"{page.name()}: FILES does not name {path}")
    if "TAVELIN_DB" not in page.text("ENVIRONMENT"):
        problem(f"{page.name()}: ENVIRONMENT does not name TAVELIN_DB")
    # Exit statuses that --help explains ("  0  done") are each explained in the page.
    statuses = set(re.findall(r"^\s+(\d)\s{2}", help_text, re.M))
    explained = set(re.findall(r"^\*(\d+)\*$", page.text("EXIT STATUS"), re.M))
    for status in sorted(statuses - explained):
        problem(f"{page.name()}: exit status {status} of --help has no '*{status}*' entry in "
                "EXIT STATUS")


def entry_hint(page, where):
    return (f"add to {page.name()} under '{where}' a line '*OPTION* _VALUE_' and a "
            "tab-indented description")


def check_cli(cli, page):
    top = run(cli, "--help")
    check_common(page, top)
    # The program's own options: explained somewhere in the page; the page's OPTIONS only
    # holds options that --help lists.
    for opt in sorted(options_in(top) - page.described_anywhere()):
        problem(f"{page.name()}: '{opt}' is listed by 'tavelin-cli --help' but described "
                f"nowhere; {entry_hint(page, '# OPTIONS')}")
    for opt in sorted(page.described("OPTIONS") - options_in(top)):
        problem(f"{page.name()}: '{opt}' is described under '# OPTIONS' but "
                "'tavelin-cli --help' does not list it")

    # Each command: its options in its own subsections ("## copy", "## tasks add" ...).
    names = commands(cli)
    subsections = [s for s in page.sections.get("COMMANDS", {}) if s]
    for sub in subsections:
        if sub.split()[0] not in names:
            problem(f"{page.name()}: '## {sub}' is not a command of 'tavelin-cli --help' "
                    f"({', '.join(names)})")
    for name in names:
        mine = [s for s in subsections if s.split()[0] == name]
        if not mine:
            problem(f"{page.name()}: command '{name}' has no section; add '## {name}' under "
                    "'# COMMANDS' with its synopsis and an entry for each option")
            continue
        listed = options_in(run(cli, "help", name))
        described = set().union(*(page.described("COMMANDS", s) for s in mine))
        # A command with actions ("## tasks add"): each action's entries match its synopsis.
        acts = actions(cli, name) if any(" " in s for s in mine) else {}
        for sub in (s for s in mine if " " in s):
            act = sub.split()[1]
            if act not in acts:
                problem(f"{page.name()}: '## {sub}': 'tavelin-cli help {name}' has no synopsis "
                        f"line 'tavelin-cli {name} {act} ...'")
                continue
            here = page.described("COMMANDS", sub)
            for opt in sorted(acts[act] - here):
                problem(f"{page.name()}: '{opt}' is in the synopsis of 'tavelin-cli {name} {act}' "
                        f"('tavelin-cli help {name}') but has no entry; "
                        f"{entry_hint(page, '## ' + sub)}")
            for opt in sorted(here - acts[act]):
                problem(f"{page.name()}: '{opt}' has an entry under '## {sub}' but the synopsis "
                        f"of 'tavelin-cli {name} {act}' in 'tavelin-cli help {name}' does not "
                        "list it")
        for act in sorted(set(acts) - {s.split()[1] for s in mine if " " in s}):
            problem(f"{page.name()}: 'tavelin-cli {name} {act}' has no section; add "
                    f"'## {name} {act}' under '# COMMANDS'")
        # The rest: options the help names outside a synopsis, entries outside an action.
        in_synopses = set().union(set(), *acts.values())
        plain = set().union(*(page.described("COMMANDS", s) for s in mine if " " not in s))
        where = f"## {mine[0]}" if len(mine) == 1 else f"## {name} ..."
        for opt in sorted(listed - described - in_synopses):
            problem(f"{page.name()}: '{opt}' is listed by 'tavelin-cli help {name}' but has "
                    f"no entry; {entry_hint(page, where)}")
        for opt in sorted(plain - listed):
            problem(f"{page.name()}: '{opt}' has an entry under '## {name}' but "
                    f"'tavelin-cli help {name}' does not list it")

    # Examples use commands and options that exist.
    for line in page.example_lines():
        words = line.split()
        if not words or words[0] != "tavelin-cli":
            continue
        known = options_in(top)
        if len(words) > 1 and words[1] in names:
            known |= options_in(run(cli, "help", words[1]))
        elif len(words) > 1 and not words[1].startswith("-"):
            problem(f"{page.name()}: the example '{line}' uses an unknown command")
        for opt in sorted(options_in(" ".join(w for w in words if w.startswith("-"))) - known):
            problem(f"{page.name()}: the example '{line}' uses '{opt}', which its command "
                    "does not list")


def check_gui(gui, page):
    text = run(gui, "--help")
    check_common(page, text)
    listed, described = options_in(text), page.described_anywhere()
    for opt in sorted(listed - described):
        problem(f"{page.name()}: '{opt}' is listed by 'tavelin --help' but has no entry; "
                f"{entry_hint(page, '# OPTIONS')}")
    for opt in sorted(described - listed):
        problem(f"{page.name()}: '{opt}' has an entry but 'tavelin --help' does not list it")


def check_formatting(roff):
    # As lintian reads a page: any warning of man/groff is a fault of the page.
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", roff],
                          capture_output=True, text=True, check=False,
                          env={"LC_ALL": "C.UTF-8", "MANWIDTH": "80", "PATH": "/usr/bin:/bin"})
    if done.returncode != 0 or done.stderr.strip():
        problem(f"{os.path.basename(roff)}: man reports: {done.stderr.strip()}")


def main():
    cli, source_dir, build_dir = sys.argv[1:4]
    gui = sys.argv[4] if len(sys.argv) > 4 else None
    check_cli(cli, Page(os.path.join(source_dir, "tavelin-cli.1.scd")))
    check_formatting(os.path.join(build_dir, "tavelin-cli.1"))
    if gui:
        check_gui(gui, Page(os.path.join(source_dir, "tavelin.1.scd")))
        check_formatting(os.path.join(build_dir, "tavelin.1"))
    for p in problems:
        print(f"FAIL {p}")
    if problems:
        print(f"{len(problems)} problem(s): the manual pages are in man/*.scd (scdoc), "
              "written by hand beside the help texts; see the README's developer section.")
        return 1
    print("the manual pages describe every option the help lists, and no other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
