"""Copying to a Samba share on the loopback interface through GVfs: tavelin-cli against
`cp -r --preserve=timestamps ... && sync -f` and `rsync -rt` into the same mounted folder
(alternating rounds, medians), then a run with nothing to do against `rsync -rt --update`.

Usage: net_share_bench.py BUILD_DIR [FILES] [MEGABYTES] [ROUNDS]"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "net"))
import loopback  # noqa: E402


def make_source(root, files, megabytes):
    size = megabytes * 1024 * 1024 // files
    block = os.urandom(size)
    for i in range(files):
        folder = os.path.join(root, f"d{i % 20:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
            f.write(block[i % 997:] + block[:i % 997])


def timed(command, env):
    start = time.monotonic()
    done = subprocess.run(command, env=env, capture_output=True, text=True, check=False)
    took = time.monotonic() - start
    # rsync cannot set a file's permissions through GVfs (EOPNOTSUPP) and says so with 23,
    # after it has written every file.
    if done.returncode != 0 and not (command[0] == "rsync" and done.returncode == 23):
        raise SystemExit(f"{command[0]} failed ({done.returncode}): {done.stderr[-500:]}")
    return took


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    megabytes = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    # Another build (the one before a change) timed beside this one, round for round.
    peer = sys.argv[5] if len(sys.argv) > 5 else None
    cli = os.path.abspath(os.path.join(build, "src", "cli", "tavelin-cli"))
    peer_cli = os.path.abspath(os.path.join(peer, "src", "cli", "tavelin-cli")) if peer else None
    servers = loopback.LoopbackServers()
    try:
        servers.start_samba()
        servers.start_bus()
        env = servers.env
        source = servers.path("source")
        make_source(source, files, megabytes)
        share = f"smb://127.0.0.1:{servers.smb_port}/public"
        # Mounted once by tavelin itself; the others write into the folder GVfs gives it.
        subprocess.run([cli, "copy", source, share + "/warm", "--pattern", "none"], env=env,
                       check=True, capture_output=True)
        mounted = [os.path.join(servers.runtime, "gvfs", n)
                   for n in os.listdir(os.path.join(servers.runtime, "gvfs"))][0]
        on_server = servers.smb_share_folder("public")
        times = {"tavelin": [], "cp+sync": [], "rsync -rt": []}
        if peer_cli:
            times["peer tavelin"] = []
        for r in range(rounds):
            for name in times:
                target = f"{name.replace(' ', '_').replace('+', '')}-{r}"
                subprocess.run(["rm", "-rf", os.path.join(on_server, target)], check=True)
                if name == "tavelin":
                    cmd = [cli, "copy", source, f"{share}/{target}", "--subfolders"]
                elif name == "peer tavelin":
                    cmd = [peer_cli, "copy", source, f"{share}/{target}", "--subfolders"]
                elif name == "cp+sync":
                    cmd = ["sh", "-c", f'cp -r --preserve=timestamps "{source}" '
                                       f'"{mounted}/{target}" && sync -f "{mounted}/{target}"']
                else:
                    cmd = ["rsync", "-rt", source + "/", f"{mounted}/{target}/"]
                times[name].append(timed(cmd, env))
        noop = {"tavelin no-op": [], "rsync -rt --update no-op": []}
        if peer_cli:
            noop["peer tavelin no-op"] = []
        for r in range(rounds):
            noop["tavelin no-op"].append(timed([cli, "copy", source, f"{share}/tavelin-0",
                                                "--subfolders"], env))
            noop["rsync -rt --update no-op"].append(
                timed(["rsync", "-rt", "--update", source + "/", f"{mounted}/rsync-0/"], env))
            if peer_cli:
                noop["peer tavelin no-op"].append(
                    timed([peer_cli, "copy", source, f"{share}/peer_tavelin-0", "--subfolders"],
                          env))
        # Every file newer at the source: each one replaces the copy on the share.
        replace = {"tavelin replace": []}
        if peer_cli:
            replace["peer tavelin replace"] = []
        for r in range(rounds):
            stamp = time.time() + 10 * (r + 1)
            for folder, _, names in os.walk(source):
                for name in names:
                    os.utime(os.path.join(folder, name), (stamp, stamp))
            replace["tavelin replace"].append(
                timed([cli, "copy", source, f"{share}/tavelin-0", "--subfolders"], env))
            if peer_cli:
                replace["peer tavelin replace"].append(
                    timed([peer_cli, "copy", source, f"{share}/peer_tavelin-0", "--subfolders"],
                          env))
        noop.update(replace)
        print(f"{files} files, {megabytes} MiB to the local SMB share through GVfs, "
              f"{rounds} alternating rounds (median seconds):")
        for name, values in {**times, **noop}.items():
            print(f"  {name:26s} {statistics.median(values):7.2f}   "
                  f"({', '.join(f'{v:.2f}' for v in values)})")
        ratio = statistics.median(noop["tavelin no-op"]) / statistics.median(
            noop["rsync -rt --update no-op"])
        print(f"  no-op ratio tavelin / rsync --update: {ratio:.2f}")
    except loopback.Unavailable as e:
        print(f"net_share_bench: skipped: {e}")
    finally:
        servers.close()


if __name__ == "__main__":
    main()
