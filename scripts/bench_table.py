#!/usr/bin/env python3
"""The table of scripts/bench: every figure beside its baseline from the same run.

    scripts/bench_table.py RESULTS_DIR

Reads the Google Benchmark JSON files and the zel-fwupdate timings that scripts/bench left
in RESULTS_DIR and prints one Markdown table.
"""
import glob, json, os, sys

results = sys.argv[1]
runs = {}
for path in glob.glob(os.path.join(results, "*.json")):
    try:
        with open(path) as f:
            entries = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        continue  # a benchmark that did not run
    for entry in entries:
        if entry.get("run_type", "iteration") == "iteration" and not entry.get("error_occurred"):
            runs[entry["name"]] = entry

def find(prefix):
    for name, entry in sorted(runs.items()):
        if name == prefix or name.startswith(prefix + "/"):
            return entry
    return None

def cli(name):
    path = os.path.join(results, "cli-%s.time" % name)
    try:
        with open(path) as f:
            wall, user, system, rss = f.read().split()[-4:]
        return float(wall), float(user) + float(system), int(rss)
    except (OSError, ValueError):
        return None

def cli_upload_seconds(name):
    """From the upload's first progress event (0 bytes) to its last (every byte accepted)."""
    start = end = None
    try:
        with open(os.path.join(results, "cli-%s.txt" % name)) as f:
            for line in f:
                stamp, _, text = line.partition(" ")
                try:
                    event = json.loads(text)
                except ValueError:
                    continue
                if event.get("event") != "progress" or event.get("phase") != "uploading":
                    continue
                if event.get("bytes") == 0 and start is None:
                    start = float(stamp)
                elif event.get("bytes") == event.get("total"):
                    end = float(stamp)
    except OSError:
        return None
    return end - start if start is not None and end is not None and end > start else None

rows = []
def row(what, figure, baseline, ratio, target):
    rows.append((what, figure, baseline, ratio, target))

def rate(entry, key, scale, unit):
    return "%.1f %s" % (entry[key] / scale, unit) if entry and key in entry else "n/a"

def ratio(a, b, key):
    if a and b and key in a and key in b and b[key]:
        return "%.0f%%" % (100.0 * a[key] / b[key])
    return "n/a"

MB = 1e6
for arg, label in (("0", "random bytes"), ("1", "all FF")):
    build = runs.get("BM_BuildAndParseFrame/%s" % arg)
    copy = find("BM_CopyMessageBytes")
    row("frame build + parse, 220-byte message (%s)" % label, rate(build, "bytes_per_second", MB, "MB/s"),
        "plain copy " + rate(copy, "bytes_per_second", MB, "MB/s"), ratio(build, copy, "bytes_per_second"), "-")

handler, raw = find("BM_HandlerExchange"), find("BM_RawClientExchange")
row("request/ack exchanges per second", rate(handler, "items_per_second", 1, "/s"),
    "raw blocking client " + rate(raw, "items_per_second", 1, "/s"), ratio(handler, raw, "items_per_second"), ">= 80%")

raw_upload = find("BM_RawUploadFpgaImage")
job_upload = find("BM_UploadFpgaImage")
raw_rate = raw_upload["bytes_per_second"] if raw_upload else 0
raw_text = "raw stop-and-wait " + rate(raw_upload, "bytes_per_second", MB, "MB/s")
def vs_raw(figure):
    return "%.0f%%" % (100.0 * figure / raw_rate) if raw_rate else "n/a"
if job_upload and "upload_bytes_per_second" in job_upload:
    row("4 MiB FPGA upload, update job in-process (transfer)", rate(job_upload, "upload_bytes_per_second", MB, "MB/s"),
        raw_text, vs_raw(job_upload["upload_bytes_per_second"]), ">= 80%")
row("4 MiB FPGA upload, update job in-process (whole job)", rate(job_upload, "bytes_per_second", MB, "MB/s"),
    raw_text, ratio(job_upload, raw_upload, "bytes_per_second"), "-")
traced_upload = find("BM_UploadFpgaImageTraced")
if traced_upload and job_upload and "upload_bytes_per_second" in traced_upload:
    row("4 MiB FPGA upload, update job in-process, every frame traced to a file (transfer)",
        rate(traced_upload, "upload_bytes_per_second", MB, "MB/s"),
        "untraced " + rate(job_upload, "upload_bytes_per_second", MB, "MB/s"),
        ratio(traced_upload, job_upload, "upload_bytes_per_second"), ">= 95%")
one, upload = cli("fpga-one"), cli_upload_seconds("fpga-one")
if upload:
    cli_rate = 4 * 1024 * 1024 / upload
    row("4 MiB FPGA upload, zel-fwupdate to qdm05-sim (transfer)", "%.1f MB/s (%.2f s)" % (cli_rate / MB, upload),
        raw_text, vs_raw(cli_rate), ">= 80%")
if one:
    cli_rate = 4 * 1024 * 1024 / one[0]
    row("4 MiB FPGA upload, zel-fwupdate to qdm05-sim (whole run)", "%.1f MB/s (%.2f s)" % (cli_rate / MB, one[0]),
        raw_text, vs_raw(cli_rate), "-")

flash = find("BM_CpuWhileFlashing")
if flash:
    row("CPU of the tool while the device flashes (%.1f s)" % flash.get("flash_wait_s", 0),
        "%.2f%% of one core" % flash["cpu_percent_of_core"], "-", "-", "< 1%")
memory = find("BM_UploadPeakMemory")
if memory:
    row("peak memory of a 4 MiB FPGA upload (update job, own process)", "%.1f MiB" % memory["peak_rss_MiB"],
        "bound %.0f MiB" % memory["bound_MiB"], "%.0f%%" % (100.0 * memory["peak_rss_MiB"] / memory["bound_MiB"]),
        "< image + 24 MiB")
if one:
    row("peak memory of a 4 MiB FPGA upload (zel-fwupdate)", "%.1f MiB" % (one[2] / 1024.0), "bound 28 MiB",
        "%.0f%%" % (100.0 * one[2] / 1024.0 / 28.0), "< image + 24 MiB")
for suffix, label, target in (("-flashing", "devices flashing as by default (3 s)", "< 2x"),
                              ("", "flashing time 0: transfer only", "-")):
    single, sixteen = cli("arm-one" + suffix), cli("arm-sixteen" + suffix)
    if single and sixteen:
        row("512 KiB ARM image to 16 devices, --parallel 16, %s" % label, "%.2f s" % sixteen[0],
            "one device %.2f s" % single[0], "%.2fx" % (sixteen[0] / single[0]), target)

def fleet_peaks(count):
    """Peak threads and descriptors of the updater, the simulator's CPU seconds."""
    try:
        with open(os.path.join(results, "cli-fleet-%d.peaks" % count)) as f:
            threads, fds, sim_ticks, ticks_per_second = (int(v) for v in f.read().split())
        return threads, fds, sim_ticks / float(ticks_per_second)
    except (OSError, ValueError):
        return None

fleet_one, one_peaks = cli("fleet-1"), fleet_peaks(1)
for count in (1, 64, 256, 1024):
    run, peaks = cli("fleet-%d" % count), fleet_peaks(count)
    if not (run and fleet_one and peaks and one_peaks):
        continue
    per_device = ""
    if count > 1:
        per_device = ", %.1f threads and %.1f descriptors per running device" % (
            (peaks[0] - one_peaks[0]) / float(count - 1), (peaks[1] - one_peaks[1]) / float(count - 1))
    row("64 KiB ARM image to %d device(s), --parallel %d, default flashing (3 s)" % (count, count),
        "%.2f s; updater peak %.1f MiB, %d threads, %d descriptors%s; CPU updater %.1f s, simulator %.1f s"
        % (run[0], run[2] / 1024.0, peaks[0], peaks[1], per_device, run[1], peaks[2]),
        "one device %.2f s" % fleet_one[0], "%.2fx" % (run[0] / fleet_one[0]),
        "<= 1.5x, < 256 MiB" if count == 1024 else "-")

print("| measure | figure | baseline (same run) | figure/baseline | target |")
print("|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
