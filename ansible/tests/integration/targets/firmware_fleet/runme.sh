#!/usr/bin/env bash
# Two sites of simulated devices of mixed types and versions and a device that reports an
# error: check mode, the plan, waves that stop at a fault, a rollout and a second run.
# shellcheck source=../setup_zel_sim/sim.sh
source ../setup_zel_sim/sim.sh

# Site A: 0 current (type 1285), 1 type 1286 and 2 type 1285 out of date. Site B: 0 type 1286
# out of date, 1 with the ARM image but not the DSP one, 2 type 1286 current. One more
# device reports error 5 halfway through its image.
start_sim site_a --devices 3 --device-type 1:1286 --fw-version 0:ARM=1.2.0.4 --fw-version 0:DSP=1.0.0.8
start_sim site_b --devices 3 --serial-no 005.000101 --device-type even:1286 --fw-version 1:ARM=1.2.0.4 \
  --fw-version 2:ARM=1.2.0.4 --fw-version 2:DSP=1.0.0.8
start_sim faulty --device-error 5@50 --serial-no 005.000201
make_firmware

python3 - "$OUTPUT_DIR" "$(command -v zel-fwupdate)" << 'PYTHON'
import json, sys
work, program = sys.argv[1:]
# What each device starts with, and what the manifest makes of it.
start = {'site_a': [(1285, '1.2.0.4', '1.0.0.8', 'current'), (1286, '1.2.0.3', '1.0.0.7', 'update'),
                    (1285, '1.2.0.3', '1.0.0.7', 'update')],
         'site_b': [(1286, '1.2.0.3', '1.0.0.7', 'update'), (1285, '1.2.0.4', '1.0.0.7', 'update'),
                    (1286, '1.2.0.4', '1.0.0.8', 'current')],
         'faulty': [(1285, '1.2.0.3', '1.0.0.7', 'update')]}
groups = {}
for group in ('faulty', 'site_a', 'site_b'):
    with open('%s/%s.addresses' % (work, group)) as addresses:
        hosts = {}
        for index, address in enumerate(addresses.read().split()):
            kind, arm, dsp, expect = start[group][index]
            hosts['%s-%d' % (group.replace('_', '-'), index)] = {
                'zel_host': address, 'zel_expect': expect, 'zel_start': {'type': kind, 'ARM': arm, 'DSP': dsp}}
    groups[group] = {'hosts': hosts, 'vars': {'zel_journal': '%s/%s.jsonl' % (work, group)}}
inventory = {'all': {'children': groups, 'vars': {
    'ansible_connection': 'local', 'ansible_python_interpreter': '{{ ansible_playbook_python }}',
    'zel_program': program, 'zel_manifest': work + '/fw/fleet.json', 'zel_trusted_keys': work + '/trusted-keys.d',
    'zel_log': work + '/zel-fwupdate.log',
    'zel_work': work}}}
with open(work + '/inventory.json', 'w') as out:
    json.dump(inventory, out, indent=1)
PYTHON

# The release is signed as a release manager signs it; the host trusts its key alone and
# keeps the accepted serials in the output folder.
mkdir -p "$OUTPUT_DIR/trusted-keys.d"
minisign -G -W -p "$OUTPUT_DIR/trusted-keys.d/release.pub" -s "$OUTPUT_DIR/release.key" > /dev/null
minisign -S -s "$OUTPUT_DIR/release.key" -m "$OUTPUT_DIR/fw/fleet.json" > /dev/null

XDG_STATE_HOME="$OUTPUT_DIR/state" ansible-playbook -i "$OUTPUT_DIR/inventory.json" fleet.yml "$@"
