#!/usr/bin/env bash
# One simulated device on a pseudo-terminal, read and updated through the serial line.
# shellcheck source=../setup_zel_sim/sim.sh
source ../setup_zel_sim/sim.sh

start_sim line --serial pty
make_firmware
# One byte over the ARM slot's bound: the updater refuses it before it reaches the device.
head -c $((3 * 1024 * 1024 + 1)) /dev/zero > "$OUTPUT_DIR/fw/too-large.bin"
cat > "$OUTPUT_DIR/inventory.yml" << INVENTORY
all:
  hosts:
    line-device:
      ansible_connection: local
      ansible_python_interpreter: "{{ ansible_playbook_python }}"
      zel_serial: $(cat "$OUTPUT_DIR/line.serial")
      zel_fw: $OUTPUT_DIR/fw
      zel_state: $OUTPUT_DIR/line.state
      zel_journal: $OUTPUT_DIR/line.jsonl
INVENTORY

ansible-playbook -i "$OUTPUT_DIR/inventory.yml" serial.yml "$@"
