# shellcheck shell=bash
# Sourced by a target's runme.sh: simulated QDM05 devices (qdm05-sim on 127.0.0.1, free ports)
# and a fleet manifest with its images, all in $OUTPUT_DIR. qdm05-sim and zel-fwupdate are
# taken from PATH (scripts/test-ansible puts the build tree's there).
set -eu
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_FORKS=8 ANSIBLE_PIPELINING=1
work=${OUTPUT_DIR:?ansible-test sets OUTPUT_DIR}
# The rollout's async jobs keep their results here: an absolute path, so that the job and its
# poll agree whatever HOME each of them sees.
export ANSIBLE_ASYNC_DIR=$work/async
zel_sims=()
stop_sims() {
  for pid in "${zel_sims[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
}
trap stop_sims EXIT

# start_sim NAME OPTIONS...: one simulator, its devices' addresses in $work/NAME.addresses, with
# --serial pty the pseudo-terminal's path in $work/NAME.serial.
start_sim() {
  local name=$1
  shift
  qdm05-sim --listen 127.0.0.1:0 --flash-ms 0 --erase-ms 0 --reboot-ms 100 --journal "$work/$name.jsonl" "$@" \
    > "$work/$name.out" 2>&1 &
  zel_sims+=($!)
  local lines=1
  case " $* " in *" --devices "*) lines=$(echo " $* " | sed 's/.* --devices \([0-9]*\) .*/\1/') ;; esac
  case " $* " in *" --serial pty "*) lines=$((lines + 1)) ;; esac
  for _ in $(seq 100); do
    [ "$(grep -c '^listening on\|^serial line on' "$work/$name.out")" -ge "$lines" ] && break
    sleep 0.1
  done
  sed -n 's/^listening on \([0-9.:]*\) .*/\1/p' "$work/$name.out" > "$work/$name.addresses"
  sed -n 's/^serial line on \([^ ]*\) .*/\1/p' "$work/$name.out" > "$work/$name.serial"
  [ -s "$work/$name.addresses" ] || { cat "$work/$name.out"; return 1; }
}

# make_firmware: $work/fw/ with arm-1285.bin, arm-1286.bin (ARM 1.2.0.4 for types 1285 and 1286),
# dsp.bin (DSP 1.0.0.8 for every type) and the manifest fleet.json naming them (release 1 of
# channel studio).
make_firmware() {
  mkdir -p "$work/fw"
  python3 - "$work/fw" << 'PYTHON'
import hashlib, json, sys
folder = sys.argv[1]
images = []
for slot, name, version, types in (('ARM', 'arm-1285.bin', '1.2.0.4', [1285]), ('ARM', 'arm-1286.bin', '1.2.0.4', [1286]),
                                   ('DSP', 'dsp.bin', '1.0.0.8', None)):
    data = bytes((index * 31 + len(name)) % 256 for index in range(4000))
    with open('%s/%s' % (folder, name), 'wb') as out:
        out.write(data)
    images.append({'slot': slot, 'file': name, 'sha256': hashlib.sha256(data).hexdigest(), 'version': version,
                   'device_types': types})
with open(folder + '/fleet.json', 'w') as out:
    json.dump({'format': 1, 'channel': 'studio', 'serial': 1, 'expires': '2099-01-01T00:00:00Z', 'images': images},
              out, indent=1)
PYTHON
}
