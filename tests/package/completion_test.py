#!/usr/bin/env python3
"""The bash completion of tavelin-cli, driven as bash drives it: bash-completion loads the file
by the command's name, `complete -p` names the function, and the function runs with COMP_WORDS
and COMP_CWORD set, in a bash of its own for each case. Task names come from a real task file.
Then the options it offers are compared with what `tavelin-cli help COMMAND` lists, so a new
command or option that the completion lacks fails here with what to add.

usage: completion_test.py CLI_PROGRAM COMPLETION_FILE
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_help import actions, commands, options_in, run  # noqa: E402

DRIVER = r"""
. /usr/share/bash-completion/bash_completion
# Loaded the way bash-completion loads it on first Tab: by the command's name.
__load_completion tavelin-cli || { echo "bash-completion found no tavelin-cli" >&2; exit 9; }
spec=$(complete -p tavelin-cli) || exit 9
function=${spec#*-F }
function=${function%% *}
COMP_LINE=$1
COMP_POINT=${#COMP_LINE}
shift
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"$function" tavelin-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


class Fixture:
    def __init__(self, cli, completion_file):
        self.root = tempfile.mkdtemp(prefix="tavelin-completion.")
        # bash-completion looks in $BASH_COMPLETION_USER_DIR/completions as in the system's.
        os.makedirs(os.path.join(self.root, "user/completions"))
        shutil.copy(completion_file, os.path.join(self.root, "user/completions/tavelin-cli"))
        self.work = os.path.join(self.root, "work")
        for folder in ["alpha", "beta", "bin"]:
            os.makedirs(os.path.join(self.work, folder))
        open(os.path.join(self.work, "afile"), "w").close()
        os.symlink(os.path.abspath(cli), os.path.join(self.work, "bin/tavelin-cli"))
        self.db = os.path.join(self.root, "tasks.db")
        self.other = os.path.join(self.root, "other.db")
        self.hostile = os.path.join(self.root, "hostile.db")
        self.env = {"PATH": os.path.join(self.work, "bin") + ":/usr/bin:/bin",
                    "HOME": self.root, "LC_ALL": "C.UTF-8", "TAVELIN_DB": self.db,
                    "BASH_COMPLETION_USER_DIR": os.path.join(self.root, "user")}
        for name in ["Bob's docs", "Photos 2026", "plain"]:
            self.add(name, self.db)
        self.add("elsewhere", self.other)
        # Names a shell would run if the completion let it expand them.
        for name in ["$(touch pwned)", "`touch pwned`", "a*"]:
            self.add(name, self.hostile)

    def add(self, name, db):
        subprocess.run([os.path.join(self.work, "bin/tavelin-cli"), "tasks", "add", name,
                        "--source", self.work, "--destination", self.root, "--every", "15 Min",
                        "--db", db], check=True, capture_output=True, env=self.env)

    def complete(self, words, env=None):
        """COMPREPLY for a line whose last word is being completed. A word "=" stands between
        an option and its value with no blanks, as bash splits --every=15."""
        line = ""
        for i, w in enumerate(words):
            glue = "" if i == 0 or w == "=" or words[i - 1] == "=" else " "
            line += glue + w
        done = subprocess.run(["bash", "--norc", "--noprofile", "-c", DRIVER, "driver", line,
                               *words], capture_output=True, text=True, cwd=self.work,
                              env=env or self.env, check=False)
        if done.returncode != 0:
            raise SystemExit(f"completing {line!r}: bash exited {done.returncode}: "
                             f"{done.stderr}")
        return sorted(x for x in done.stdout.split("\n") if x)

    def close(self):
        shutil.rmtree(self.root)


RATES = ["1\\ \\ hrs", "15\\ Min"] + [f"{h}:00" for h in range(10, 20)]

# name, the words up to the cursor (the last one is being completed), what is offered
CASES = [
    ("commands", ["tavelin-cli", ""],
     ["copy", "count", "help", "restore", "serve", "tasks", "verify", "versions"]),
    ("program_options", ["tavelin-cli", "--"], ["--help", "--version"]),
    ("help_takes_a_command", ["tavelin-cli", "help", "c"], ["copy", "count"]),
    ("tasks_actions", ["tavelin-cli", "tasks", ""],
     ["add", "edit", "history", "list", "pause", "remove", "resume", "run"]),
    ("options_of_an_action", ["tavelin-cli", "tasks", "list", "--"],
     ["--db", "--help", "--json", "--names"]),
    ("option_prefix", ["tavelin-cli", "copy", "--d"], ["--dry-run"]),
    ("name_with_blank_and_quote", ["tavelin-cli", "tasks", "run", "Bo"], ["Bob\\'s\\ docs"]),
    ("name_in_double_quotes", ["tavelin-cli", "tasks", "run", '"Bo'], ['"Bob\'s docs"']),
    ("name_in_single_quotes", ["tavelin-cli", "tasks", "run", "'Bo"], ["'Bob'\\''s docs'"]),
    ("name_typed_escaped", ["tavelin-cli", "tasks", "run", "Bob\\'s\\ "], ["Bob\\'s\\ docs"]),
    ("every_name_for_history", ["tavelin-cli", "tasks", "history", ""],
     ["Bob\\'s\\ docs", "Photos\\ 2026", "plain"]),
    ("task_to_restore", ["tavelin-cli", "restore", "--task", "Ph"], ["Photos\\ 2026"]),
    ("task_to_verify", ["tavelin-cli", "verify", "--task", "pl"], ["plain"]),
    ("name_to_edit", ["tavelin-cli", "tasks", "edit", "Ph"], ["Photos\\ 2026"]),
    ("name_to_pause", ["tavelin-cli", "tasks", "pause", "pl"], ["plain"]),
    ("name_to_resume", ["tavelin-cli", "tasks", "resume", "Bo"], ["Bob\\'s\\ docs"]),
    ("edit_name_after_rename_value", ["tavelin-cli", "tasks", "edit", "--rename", "x", "pl"],
     ["plain"]),
    ("names_are_never_run", ["tavelin-cli", "tasks", "run", "--db", "{hostile}", ""],
     ["\\$\\(touch\\ pwned\\)", "\\`touch\\ pwned\\`", "a\\*"]),
    ("names_are_never_run_in_quotes", ["tavelin-cli", "tasks", "run", "--db", "{hostile}", '"'],
     ['"\\$(touch pwned)"', '"\\`touch pwned\\`"', '"a*"']),
    ("name_typed_with_dollar", ["tavelin-cli", "tasks", "run", "--db", "{hostile}", "\\$"],
     ["\\$\\(touch\\ pwned\\)"]),
    ("names_from_the_db_option", ["tavelin-cli", "tasks", "run", "--db", "{other}", ""],
     ["elsewhere"]),
    ("names_from_the_db_option_with_equals",
     ["tavelin-cli", "tasks", "run", "--db", "=", "{other}", "e"], ["elsewhere"]),
    ("only_one_name", ["tavelin-cli", "tasks", "run", "plain", ""], []),
    ("a_new_name_is_not_offered", ["tavelin-cli", "tasks", "add", ""], []),
    ("every_rates", ["tavelin-cli", "tasks", "add", "x", "--every", "1"], RATES),
    ("every_rate_with_blank", ["tavelin-cli", "tasks", "add", "x", "--every", "15\\ "],
     ["15\\ Min"]),
    ("every_with_equals", ["tavelin-cli", "tasks", "add", "x", "--every", "=", "3"],
     ["30\\ Min"]),
    ("source_is_a_folder", ["tavelin-cli", "tasks", "add", "x", "--source", "b"],
     ["beta", "bin"]),
    ("copy_takes_folders", ["tavelin-cli", "copy", "a"], ["alpha"]),
    ("pattern_value_is_free_text", ["tavelin-cli", "copy", "--pattern", ""], []),
]


def main():
    cli, completion_file = sys.argv[1:3]
    fixture = Fixture(cli, completion_file)
    failures = []
    try:
        for name, words, expected in CASES:
            words = [w.replace("{other}", fixture.other).replace("{hostile}", fixture.hostile)
                     for w in words]
            got = fixture.complete(words)
            if got != sorted(expected):
                failures.append(f"{name}: completing {words[1:]} offered {got}, "
                                f"expected {sorted(expected)}")
        if os.path.exists(os.path.join(fixture.work, "pwned")):
            failures.append("names_are_never_run: completing a task name ran the command in it")

        # Looking up names never makes a task file: neither one named by --db nor the default.
        missing = os.path.join(fixture.root, "no/such/tasks.db")
        got = fixture.complete(["tavelin-cli", "tasks", "run", "--db", missing, ""])
        if got or os.path.exists(os.path.join(fixture.root, "no")):
            failures.append(f"names_from_a_missing_file: offered {got}, or made its folder")
        fresh = dict(fixture.env, HOME=os.path.join(fixture.root, "fresh-home"))
        del fresh["TAVELIN_DB"]
        got = fixture.complete(["tavelin-cli", "tasks", "run", ""], env=fresh)
        if got or os.path.exists(fresh["HOME"]):
            failures.append(f"names_on_a_fresh_machine: offered {got}, or made a task file")

        # The completion offers what the help lists: commands, actions, options.
        hint = "add it to resources/completion/tavelin-cli"
        names = commands(cli)
        offered = fixture.complete(["tavelin-cli", ""])
        for c in sorted(set(names) - set(offered)):
            failures.append(f"'tavelin-cli --help' lists the command '{c}' but "
                            f"'tavelin-cli <Tab>' does not offer it: {hint}")
        for name in names:
            acts = actions(cli, name)
            targets = {f"{name} {a}": o for a, o in acts.items()} or {
                name: options_in(run(cli, "help", name))}
            if acts:
                got = set(fixture.complete(["tavelin-cli", name, ""]))
                for a in sorted(set(acts) - got):
                    failures.append(f"'tavelin-cli help {name}' has the action '{a}' but "
                                    f"'tavelin-cli {name} <Tab>' does not offer it: {hint}")
            for target, listed in targets.items():
                # "-" rather than "--": a short option (-v) is offered as well.
                got = set(fixture.complete(["tavelin-cli", *target.split(), "-"])) - {"--help"}
                for opt in sorted(listed - got):
                    failures.append(f"'tavelin-cli help {name}' lists '{opt}' for '{target}' but "
                                    f"'tavelin-cli {target} -<Tab>' does not offer it: {hint}")
                for opt in sorted(got - listed):
                    failures.append(f"'tavelin-cli {target} --<Tab>' offers '{opt}', which "
                                    f"'tavelin-cli help {name}' does not list for it")
    finally:
        fixture.close()
    for f in failures:
        print(f"FAIL {f}")
    if failures:
        return 1
    print(f"{len(CASES)} completion cases passed; it offers what the help lists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
