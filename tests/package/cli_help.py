"""What the programs' own help says: their commands, the actions of `tasks`, and the options
each one lists. The manual-page and completion tests compare themselves against this, so the
help text is the one reference."""

import re
import subprocess

# An option as help texts write it: -h, -min, --dry-run; not the dash inside Ctrl-C or
# tavelin-cli.
OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][A-Za-z0-9-]*")


def options_in(text):
    return set(OPTION.findall(text))


def run(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True, check=False,
                          env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    if done.returncode != 0:
        raise SystemExit(f"{program} {' '.join(args)} exited {done.returncode}: {done.stderr}")
    return done.stdout


def commands(cli):
    """The commands `tavelin-cli --help` lists under "commands:", in order."""
    names, inside = [], False
    for line in run(cli, "--help").splitlines():
        if line == "commands:":
            inside = True
        elif inside and line.startswith("  ") and line.strip():
            names.append(line.split()[0])
        elif inside:
            break
    if not names:
        raise SystemExit(f"{cli} --help lists no commands under 'commands:'")
    return names


def actions(cli, command):
    """Each action of a command that has them (tasks list, tasks add ...) with the options of
    its synopsis in `tavelin-cli help COMMAND`: the line naming "tavelin-cli COMMAND ACTION"
    and the indented lines that continue it."""
    found, current = {}, None
    for line in run(cli, "help", command).splitlines():
        m = re.match(r"^(?:usage:)?\s*tavelin-cli " + re.escape(command) + r" ([a-z][\w-]*)",
                     line)
        if m:
            current = m.group(1)
            found[current] = options_in(line)
        elif current and line.startswith(" "):
            found[current] |= options_in(line)
        else:
            current = None
    return found
