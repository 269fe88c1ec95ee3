#!/usr/bin/env bash
# The rollout role on two simulated sites: a dry run, then waves in which the second fails on
# a device that reports an error; the report lists every device either way.
# shellcheck source=../setup_zel_sim/sim.sh
source ../setup_zel_sim/sim.sh

# Site A: device 0 current, 1 and 2 out of date. Site B: device 0 out of date, device 1 out
# of date behind the failing wave, and a device that reports error 5 halfway through its image.
start_sim site_a --devices 3 --fw-version 0:ARM=1.2.0.4 --fw-version 0:DSP=1.0.0.8
start_sim site_b --devices 2 --serial-no 005.000101
start_sim faulty --device-error 5@50 --serial-no 005.000201
make_firmware

mapfile -t site_a < "$OUTPUT_DIR/site_a.addresses"
mapfile -t site_b < "$OUTPUT_DIR/site_b.addresses"
cat > "$OUTPUT_DIR/inventory.yml" << INVENTORY
all:
  vars:
    ansible_connection: local
    ansible_python_interpreter: "{{ ansible_playbook_python }}"
    zel_manifest: $OUTPUT_DIR/fw/fleet.json
    zel_work: $OUTPUT_DIR
  hosts:
    gw-a:
    gw-b:
  children:
    site_a:
      vars: {site_host: gw-a}
      hosts:
        a-0: {zel_host: "${site_a[0]}", zel_expect: current}
        a-1: {zel_host: "${site_a[1]}", zel_expect: update}
        a-2: {zel_host: "${site_a[2]}", zel_expect: update}
    site_b:
      vars: {site_host: gw-b}
      hosts:
        b-0: {zel_host: "${site_b[0]}", zel_expect: update}
        b-faulty: {zel_host: "$(cat "$OUTPUT_DIR/faulty.addresses")", zel_expect: failed}
        b-1: {zel_host: "${site_b[1]}", zel_expect: not run}
INVENTORY

ansible-playbook -i "$OUTPUT_DIR/inventory.yml" rollout.yml --check --diff "$@"
ansible-playbook -i "$OUTPUT_DIR/inventory.yml" report.yml -e report_of=check "$@"
set +e
ansible-playbook -i "$OUTPUT_DIR/inventory.yml" rollout.yml "$@" > "$OUTPUT_DIR/rollout.out" 2>&1
status=$?
set -e
cat "$OUTPUT_DIR/rollout.out"
[ "$status" -eq 2 ] || { echo "the rollout ended with $status, not 2 (a failed host)"; exit 1; }
ansible-playbook -i "$OUTPUT_DIR/inventory.yml" report.yml -e report_of=rollout "$@"
