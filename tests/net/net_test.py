"""tavelin-cli against real servers on the loopback interface: shares that are not mounted are
mounted through GVfs on a private session bus, with a login from a credentials file, as a
guest, or with an SSH key; refused and missing logins fail with their reasons and write
nothing; a task run from `serve` mounts its share; a stopped server fails the run and the next
one completes.

Usage: net_test.py [--mount-probe=NET_MOUNT_PROBE] TAVELIN_CLI [TAVELIN]; with the window
program, its login dialog is tried under a virtual X server too; with the mounter alone
(net-mount-probe), a server that stops answering is given up on within the mounter's time-out.
Exits 77 (skipped) with the reason when the servers cannot be started here."""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback  # noqa: E402

CLI = None
GUI = None
MOUNT_PROBE = None
SERVERS = None
SKIPPED = 77


def run_cli(*args, env=None, timeout=120):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=timeout,
                          env=env if env is not None else SERVERS.env, check=False)


def write_tree(root, files):
    for relative, content in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)


def files_below(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def private_file(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    os.chmod(path, 0o600)
    return path


class NetworkDestinationTest(unittest.TestCase):
    def setUp(self):
        SERVERS.unmount_all()
        self.work = tempfile.mkdtemp(prefix="net-", dir=SERVERS.root)
        self.source = os.path.join(self.work, "source")
        write_tree(self.source, {"a.txt": "alpha", "sub/b.txt": "beta"})
        self.good_login = private_file(
            self.work, "login",
            f"username={loopback.SMB_USER}\npassword={loopback.SMB_PASSWORD}\n")
        self.wrong_login = private_file(self.work, "wrong",
                                        f"username={loopback.SMB_USER}\npassword=not it\n")
        for share in ("secure", "public"):
            folder = SERVERS.smb_share_folder(share)
            for entry in os.listdir(folder):
                subprocess.run(["rm", "-rf", os.path.join(folder, entry)], check=True)

    def smb(self, share, rest=""):
        return f"smb://127.0.0.1:{SERVERS.smb_port}/{share}" + (f"/{rest}" if rest else "")

    def assertNoPassword(self, *texts):
        for text in texts:
            self.assertNotIn(loopback.SMB_PASSWORD, text)

    def test_copies_reach_the_server(self):
        ssh_target = os.path.join(SERVERS.root, "sftp-target")
        cases = [
            ("smb share with a login file", self.smb("secure", "backup"), ["--credentials",
                                                                           self.good_login],
             os.path.join(SERVERS.smb_share_folder("secure"), "backup")),
            ("smb guest share", self.smb("public", "backup"), [],
             os.path.join(SERVERS.smb_share_folder("public"), "backup")),
            ("sftp with a key", f"sftp://root@127.0.0.1:{SERVERS.ssh_port}{ssh_target}", [],
             ssh_target),
        ]
        for name, destination, extra, on_server in cases:
            with self.subTest(name):
                SERVERS.unmount_all()
                done = run_cli("copy", self.source, destination, "--subfolders", *extra)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(files_below(on_server), {"a.txt": "alpha",
                                                          os.path.join("sub", "b.txt"): "beta"})
                self.assertNoPassword(done.stdout, done.stderr)
                # Mounted now: a second run finds nothing newer and mounts nothing.
                again = run_cli("copy", self.source, destination, "--subfolders", *extra,
                                "--json")
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertIn('"copied":0', again.stdout)

    def test_a_login_that_is_missing_or_refused_writes_nothing(self):
        shown = f"//127.0.0.1:{SERVERS.smb_port}/secure"
        cases = [
            ("no login", [], f"network share {shown} needs a login"),
            ("wrong password", ["--credentials", self.wrong_login], f"login to {shown} refused"),
        ]
        for name, extra, says in cases:
            with self.subTest(name):
                SERVERS.unmount_all()
                done = run_cli("copy", self.source, self.smb("secure", "backup"), *extra)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn(says, done.stderr)
                self.assertEqual(files_below(SERVERS.smb_share_folder("secure")), {})
                self.assertNoPassword(done.stdout, done.stderr)

    def test_an_open_credentials_file_is_refused_before_anything_is_mounted(self):
        os.chmod(self.good_login, 0o644)
        done = run_cli("copy", self.source, self.smb("secure"), "--credentials", self.good_login)
        self.assertEqual(done.returncode, 2)
        self.assertIn("chmod 600", done.stderr)
        self.assertNoPassword(done.stdout, done.stderr)
        listing = subprocess.run(["gio", "mount", "-l"], env=SERVERS.env, capture_output=True,
                                 text=True, check=False).stdout
        self.assertNotIn(str(SERVERS.smb_port), listing)

    def test_a_task_run_by_serve_mounts_its_share(self):
        env = dict(SERVERS.env, TAVELIN_DB=os.path.join(self.work, "tasks.db"))
        added = run_cli("tasks", "add", "nas", "--source", self.source, "--destination",
                        self.smb("secure", "nightly"), "--every", "15 Min", "--subfolders",
                        "--credentials", self.good_login, env=env)
        self.assertEqual(added.returncode, 0, added.stderr)
        with sqlite3.connect(env["TAVELIN_DB"]) as db:
            dump = "\n".join(db.iterdump())
            db.execute("UPDATE tasks SET task_nextdate = ?", (int(time.time()) - 60,))
        self.assertIn(self.good_login, dump)
        self.assertNotIn(loopback.SMB_PASSWORD, dump)
        # Known by server, share and the user who logs in, as a drive is by its UUID.
        self.assertIn(f"smb://{loopback.SMB_USER}@127.0.0.1:{SERVERS.smb_port}/secure", dump)

        serve = subprocess.Popen([CLI, "serve"], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        target = os.path.join(SERVERS.smb_share_folder("secure"), "nightly")
        try:
            # Generous: right after the stopped-server case the old mount is probed before it is
            # mounted again, and that probe waits on the SMB client's own time-outs.
            end = time.monotonic() + 90
            while time.monotonic() < end and len(files_below(target)) < 2:
                time.sleep(0.2)
        finally:
            serve.terminate()
            out, err = serve.communicate(timeout=30)
        self.assertEqual(files_below(target), {"a.txt": "alpha",
                                               os.path.join("sub", "b.txt"): "beta"}, out + err)
        self.assertIn("nas -:- OK", out, err)
        self.assertNoPassword(out, err)
        history = run_cli("tasks", "history", "nas", env=env)
        self.assertNoPassword(history.stdout, history.stderr)

    def test_a_stopped_server_fails_the_run_and_the_next_run_completes(self):
        destination = self.smb("secure", "backup")
        first = run_cli("copy", self.source, destination, "--credentials", self.good_login)
        self.assertEqual(first.returncode, 0, first.stderr)
        write_tree(self.source, {"c.txt": "gamma"})
        SERVERS.stop_samba()
        try:
            down = run_cli("copy", self.source, destination, "--credentials", self.good_login,
                           timeout=180)
        finally:
            SERVERS.restart_samba()
        self.assertNotEqual(down.returncode, 0)
        self.assertTrue(down.stderr.strip(), "a failed run says why")
        on_server = files_below(os.path.join(SERVERS.smb_share_folder("secure"), "backup"))
        self.assertNotIn("c.txt", on_server)
        self.assertFalse([n for n in on_server if n.endswith(".tvl~")], on_server)

        SERVERS.unmount_all()
        again = run_cli("copy", self.source, destination, "--credentials", self.good_login)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(
            files_below(os.path.join(SERVERS.smb_share_folder("secure"), "backup"))["c.txt"],
            "gamma")


class WhatTheShareKeepsTest(unittest.TestCase):
    """An SMB share through GVfs: a replace in two steps, names it refuses, case ignored, no
    marks on temporaries. Each file on the server is complete, old or new, whatever happens."""

    def setUp(self):
        SERVERS.unmount_all()
        self.work = tempfile.mkdtemp(prefix="keeps-", dir=SERVERS.root)
        self.source = os.path.join(self.work, "source")
        self.server = os.path.join(SERVERS.smb_share_folder("public"), "keeps")
        for entry in os.listdir(SERVERS.smb_share_folder("public")):
            subprocess.run(["rm", "-rf", os.path.join(SERVERS.smb_share_folder("public"), entry)],
                           check=True)
        self.destination = f"smb://127.0.0.1:{SERVERS.smb_port}/public/keeps"
        self.shown = f"//127.0.0.1:{SERVERS.smb_port}/public"

    def copy(self, *extra):
        return run_cli("copy", self.source, self.destination, "--subfolders", *extra)

    def test_names_the_share_cannot_keep_fail_with_their_reason(self):
        write_tree(self.source, {"A.txt": "upper", "a.txt": "lower", "q:x.txt": "colon",
                                 "notes.": "dot", "CON": "device", "bad?/in.txt": "below",
                                 "ok.txt": "fine"})
        done = self.copy()
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        for name in ("q:x.txt", "notes.", "CON", "in.txt"):
            self.assertRegex(done.stderr, rf"{re.escape(name)}'?: name not allowed on "
                                          rf"{re.escape(self.shown)}")
        self.assertEqual(done.stderr.count("differs only in case from"), 2, done.stderr)
        # Nothing written over another, no name made up by the server, nothing left over.
        self.assertEqual(files_below(self.server), {"ok.txt": "fine"})

    def test_folders_that_differ_only_in_case_write_neither(self):
        write_tree(self.source, {"Docs/a.txt": "upper", "docs/a.txt": "lower",
                                 "docs/deeper/b.txt": "below", "ok.txt": "fine"})
        done = self.copy()
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stderr.count("differs only in case from"), 3, done.stderr)
        # Neither folder's files landed in the one folder the share would have made of both.
        self.assertEqual(files_below(self.server), {"ok.txt": "fine"})

    def test_a_replace_leaves_the_new_file_and_nothing_aside(self):
        write_tree(self.source, {"f.txt": "old", "sub/g.txt": "old g"})
        self.assertEqual(self.copy().returncode, 0)
        time.sleep(1.1)  # the share keeps whole seconds
        write_tree(self.source, {"f.txt": "new, and longer", "sub/g.txt": "new g"})
        done = self.copy("--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('"copied":2', done.stdout)
        self.assertEqual(files_below(self.server), {"f.txt": "new, and longer",
                                                    os.path.join("sub", "g.txt"): "new g"})
        again = self.copy("--json")
        self.assertIn('"copied":0', again.stdout)

    def test_a_run_killed_at_any_moment_leaves_each_file_old_or_new(self):
        count = 150
        write_tree(self.source, {f"f{i:03}.txt": f"old {i}" for i in range(count)})
        self.assertEqual(self.copy().returncode, 0)
        time.sleep(1.1)
        new = {f"f{i:03}.txt": f"new {i} " + "x" * 5000 for i in range(count)}
        write_tree(self.source, new)
        for delay in (0.3, 0.8, 1.5):
            with self.subTest(killed_after=delay):
                run = subprocess.Popen([CLI, "copy", self.source, self.destination],
                                       env=SERVERS.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                time.sleep(delay)
                run.kill()
                run.wait()
                on_server = files_below(self.server)
                for i in range(count):
                    name = f"f{i:03}.txt"
                    # Under its name, or (killed between the two renames) aside.
                    held = on_server.get(name)
                    if held is None:
                        aside = [v for n, v in on_server.items() if n.endswith("." + name)
                                 and n.startswith(".tvl~")]
                        self.assertEqual(len(aside), 1, (name, sorted(on_server)))
                        held = aside[0]
                    self.assertIn(held, (f"old {i}", new[name]), name)
        done = self.copy()
        self.assertEqual(done.returncode, 0, done.stderr)
        on_server = files_below(self.server)
        self.assertEqual({n: v for n, v in on_server.items() if not n.startswith(".tvl~")}, new)
        # Aside copies are settled; temporaries without a mark wait a day (see below).
        self.assertFalse([n for n in on_server if n.startswith(".tvl~") and "." in n[5:]],
                         sorted(on_server))

    def test_an_unmarked_temporary_is_taken_for_stale_only_after_a_day(self):
        write_tree(self.source, {"a.txt": "alpha"})
        os.makedirs(self.server)
        young, old = ".tvl~7ffffff000000001", ".tvl~7ffffff000000002"
        for name in (young, old):
            with open(os.path.join(self.server, name), "w", encoding="ascii") as f:
                f.write("written elsewhere")
        two_days_ago = time.time() - 2 * 86400
        os.utime(os.path.join(self.server, old), (two_days_ago, two_days_ago))
        done = self.copy()
        self.assertEqual(done.returncode, 0, done.stderr)
        left = sorted(os.listdir(self.server))
        self.assertEqual(left, [young, "a.txt"])


class UnreachableShareTest(unittest.TestCase):
    """A server that does not answer: given up on in time, the task waits for it and runs as
    soon as it is back."""

    def setUp(self):
        SERVERS.unmount_all()
        self.work = tempfile.mkdtemp(prefix="gone-", dir=SERVERS.root)
        self.source = os.path.join(self.work, "source")
        write_tree(self.source, {"a.txt": "alpha"})
        for entry in os.listdir(SERVERS.smb_share_folder("public")):
            subprocess.run(["rm", "-rf", os.path.join(SERVERS.smb_share_folder("public"), entry)],
                           check=True)

    def test_a_mounted_share_whose_server_hangs_is_given_up_on_within_the_time_out(self):
        if not MOUNT_PROBE:
            self.skipTest("needs net-mount-probe")
        share = f"smb://127.0.0.1:{SERVERS.smb_port}/public"
        mounted = subprocess.run([MOUNT_PROBE, share, "30000"], env=SERVERS.env,
                                 capture_output=True, text=True, timeout=60, check=False)
        self.assertEqual(mounted.returncode, 0, mounted.stderr)
        SERVERS.pause_samba()
        try:
            # The SMB client alone would wait 20 s before it gives up; the mounter's own
            # time-out (1.5 s here) ends the wait first.
            probe = subprocess.run([MOUNT_PROBE, share, "1500"], env=SERVERS.env,
                                   capture_output=True, text=True, timeout=15, check=False)
        finally:
            SERVERS.resume_samba()
        self.assertEqual(probe.returncode, 3, probe.stdout + probe.stderr)
        self.assertIn(f"network share //127.0.0.1:{SERVERS.smb_port}/public cannot be reached: "
                      "no answer in time", probe.stderr)

    def test_a_task_with_catch_up_runs_as_soon_as_its_server_is_back(self):
        env = dict(SERVERS.env, TAVELIN_DB=os.path.join(self.work, "tasks.db"))
        destination = f"smb://127.0.0.1:{SERVERS.smb_port}/public/later"
        added = run_cli("tasks", "add", "later", "--source", self.source, "--destination",
                        destination, "--every", "01:00", env=env)
        self.assertEqual(added.returncode, 0, added.stderr)
        SERVERS.stop_samba()
        try:
            down = run_cli("tasks", "run", "later", env=env)
        finally:
            SERVERS.restart_samba()
        self.assertNotEqual(down.returncode, 0)
        self.assertIn(f"network share //127.0.0.1:{SERVERS.smb_port}/public cannot be reached",
                      down.stdout + down.stderr)
        # Its next run is an hour away; serve asks the server of a waiting task at once.
        target = os.path.join(SERVERS.smb_share_folder("public"), "later")
        log = os.path.join(self.work, "serve.out")
        with open(log, "w", encoding="utf-8") as out:
            serve = subprocess.Popen([CLI, "serve"], env=env, stdout=out,
                                     stderr=subprocess.STDOUT, text=True)
            try:
                end = time.monotonic() + 60
                while time.monotonic() < end and "later -:- " not in read(log):
                    time.sleep(0.2)
            finally:
                serve.terminate()
                serve.wait(timeout=30)
        said = read(log)
        self.assertIn("later -:- OK", said)
        self.assertEqual(files_below(target), {"a.txt": "alpha"}, said)
        history = run_cli("tasks", "history", "later", "--json", env=env)
        self.assertEqual(history.returncode, 0, history.stderr)
        runs = json.loads(history.stdout)
        runs = runs.get("runs", runs) if isinstance(runs, dict) else runs
        self.assertEqual([(r["trigger"], r["status"]) for r in runs],
                         [("catch-up", "OK"), ("manual", "Failed")], history.stdout)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class WindowLoginTest(unittest.TestCase):
    """The window under a virtual X server: Run on a typed share that needs a login shows the
    login dialog; the password typed there mounts it and the files land on the server."""

    def setUp(self):
        if not GUI or not shutil.which("xvfb-run") or not shutil.which("xdotool"):
            self.skipTest("needs the window program, xvfb-run and xdotool")
        SERVERS.unmount_all()

    def test_the_login_dialog_mounts_the_share(self):
        work = tempfile.mkdtemp(prefix="window-", dir=SERVERS.root)
        source = os.path.join(work, "src")
        write_tree(source, {"a.txt": "alpha"})
        config = os.path.join(SERVERS.path("home"), ".config", "Tavelin")
        os.makedirs(config, exist_ok=True)
        destination = f"smb://{loopback.SMB_USER}@127.0.0.1:{SERVERS.smb_port}/secure/window"
        with open(os.path.join(config, "Tavelin.conf"), "w", encoding="utf-8") as f:
            f.write(f"[Defaults]\nDir1Path={source}\nDir2Path={work}\nAutoStartUp=0\n"
                    f"UNCPathDestTrue=1\nUNCDestination={destination}\n")
        env = dict(SERVERS.env, TAVELIN_DB=os.path.join(work, "tasks.db"))
        env.pop("QT_QPA_PLATFORM", None)
        # One shell under one X server: start the window, press Run (76 x 20 at 508, 380),
        # type the password (read from standard input, never an argument) into the dialog.
        script = f"""
set -e
"{GUI}" >"{work}/out.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tavelin$' | head -1)
sleep 1.5
xdotool mousemove --window "$wid" 546 390 sleep 0.3 mousemove --window "$wid" 547 390 \
    sleep 0.3 click 1
login=$(timeout 20 xdotool search --sync --onlyvisible --name '^Login$' | head -1)
xdotool windowfocus --sync "$login" 2>/dev/null || true
sleep 0.3
xdotool type --file - <"{work}/typed"
xdotool key Return
for _ in $(seq 100); do
    [ -e "{SERVERS.smb_share_folder('secure')}/window/a.txt" ] && exit 0
    sleep 0.1
done
exit 1
"""
        typed = os.path.join(work, "typed")
        with open(typed, "w", encoding="utf-8") as f:
            f.write(loopback.SMB_PASSWORD)
        os.chmod(typed, 0o600)
        done = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "bash", "-c",
                               script], env=env, capture_output=True, text=True, timeout=120,
                              check=False)
        with open(os.path.join(work, "out.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr + log)
        with open(os.path.join(SERVERS.smb_share_folder("secure"), "window", "a.txt"),
                  encoding="utf-8") as f:
            self.assertEqual(f.read(), "alpha")
        self.assertNotIn(loopback.SMB_PASSWORD, done.stdout + done.stderr + log)


class WithoutSessionBusTest(unittest.TestCase):
    def test_network_copy_says_why_and_local_copy_runs(self):
        work = tempfile.mkdtemp(prefix="nobus-", dir=SERVERS.root if SERVERS else None)
        write_tree(os.path.join(work, "source"), {"a.txt": "alpha"})
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "LC_ALL": "C.UTF-8"}
        network = run_cli("copy", os.path.join(work, "source"), "//nas/docs/x",
                          "--typed-destination", env=env)
        self.assertEqual(network.returncode, 2)
        self.assertIn("no session bus for mounting //nas/docs; mount it first or run under a "
                      "user session", network.stderr)
        local = run_cli("copy", os.path.join(work, "source"), os.path.join(work, "out"), env=env)
        self.assertEqual(local.returncode, 0, local.stderr)
        self.assertTrue(os.path.exists(os.path.join(work, "out", "a.txt")))


def main():
    global CLI, GUI, SERVERS, MOUNT_PROBE
    args = sys.argv[1:]
    # After "--": unittest's own arguments (-k PATTERN to run some of the cases).
    selection = args[args.index("--") + 1:] if "--" in args else []
    args = args[:args.index("--")] if "--" in args else args
    for a in [a for a in args if a.startswith("--mount-probe=")]:
        MOUNT_PROBE = os.path.abspath(a.split("=", 1)[1])
        args.remove(a)
    CLI = os.path.abspath(args[0])
    GUI = os.path.abspath(args[1]) if len(args) > 1 else None
    if os.geteuid() != 0:
        print("SKIPPED: the loopback Samba and SSH servers need root here", file=sys.stderr)
        return SKIPPED
    SERVERS = loopback.LoopbackServers()
    try:
        try:
            SERVERS.start_samba()
            SERVERS.start_ssh()
            SERVERS.start_bus()
        except loopback.Unavailable as e:
            print(f"SKIPPED: {e}", file=sys.stderr)
            return SKIPPED
        result = unittest.main(argv=[sys.argv[0], "-v", *selection], exit=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        SERVERS.close()


if __name__ == "__main__":
    sys.exit(main())
