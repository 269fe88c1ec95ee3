#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware_info
short_description: Read a QDM05 device's identity and firmware versions through zel-fwupdate
version_added: "1.0.0"
description:
  - Runs C(zel-fwupdate info --json) for one device, on a TCP connection (I(host), I(port))
    or a serial line (I(serial), I(line), I(flow)), and returns its name, serial number, type
    and the version of each image.
  - Returns data, as C(_info) modules do; with I(facts) the same values are set as the fact
    C(zel_firmware) too.
  - Never changes the device; the task is never C(changed).
  - A device that cannot be read fails with the updater's reason.
author:
  - ZelFirmwareUpdate2 maintainers (@zelfirmwareupdate2)
requirements:
  - zel-fwupdate on the host the module runs on (the zel-fwupdate Debian package), or its path in I(program)
extends_documentation_fragment:
  - zel.firmware.device
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.facts
options:
  facts:
    description:
      - Also set the values as the fact C(zel_firmware) of the host the task runs for.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    details: It only reads, so it runs the same in check mode.
  diff_mode:
    support: none
  facts:
    support: partial
    details: Only with I(facts=true).
  platform:
    platforms: posix
seealso:
  - module: zel.firmware.firmware
'''

EXAMPLES = r'''
- name: Read what every device runs
  zel.firmware.firmware_info:
    host: "{{ zel_host }}"
    port: "{{ zel_port | default(omit) }}"
  delegate_to: "{{ site_host }}"
  register: info

- name: Show the ARM version
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} runs ARM {{ info.versions.ARM.version }} (S/N {{ info.serial_no }})"

- name: A device on a serial line
  zel.firmware.firmware_info:
    serial: /dev/ttyUSB0
    line: 115200,8N1
    flow: rts

- name: Keep what a device runs as the fact zel_firmware
  zel.firmware.firmware_info:
    host: "{{ zel_host }}"
    facts: true
  delegate_to: "{{ site_host }}"
'''

RETURN = r'''
device:
  description: The device as the updater names it, C(HOST:PORT); null from builds whose C(info --json) did not name it.
  returned: always
  type: str
  sample: 192.0.2.20:6666
name:
  description: The device's name.
  returned: always
  type: str
  sample: QDM05
serial_no:
  description: >-
    The device's serial number as an update reads it (data item 20, up to 31 characters): the one
    the state file, the reports and every identity check use.
  returned: always
  type: str
  sample: '005.000001'
device_type:
  description: The device's type number (C(COMMON_INFO.device_type)).
  returned: always
  type: int
  sample: 1285
versions:
  description: >-
    One entry per image the device reports (C(ARM), C(DSP), C(MIB), C(BIOS), C(FPGA)): C(version),
    one part per byte, most significant first, and C(raw), the device's own number.
  returned: always
  type: dict
  sample: {"ARM": {"version": "1.2.0.3", "raw": 16908291}}
ansible_facts:
  description: The same values under C(zel_firmware), for the inventory.
  returned: when I(facts) is true
  type: dict
  contains:
    zel_firmware:
      description: C(device), C(name), C(serial_no), C(device_type) and C(versions) as above.
      type: dict
command:
  description: The command line the module ran.
  returned: always
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zel.firmware.plugins.module_utils.zel_fwupdate import (
    DEVICE_ARGUMENT_SPEC, DEVICE_MUTUALLY_EXCLUSIVE, DEVICE_REQUIRED_BY, DEVICE_REQUIRED_ONE_OF, info_command,
    info_result, program_path)


def main():
    module = AnsibleModule(
        argument_spec=dict(DEVICE_ARGUMENT_SPEC, facts=dict(type='bool', default=False)),
        mutually_exclusive=DEVICE_MUTUALLY_EXCLUSIVE,
        required_one_of=DEVICE_REQUIRED_ONE_OF,
        required_by=DEVICE_REQUIRED_BY,
        supports_check_mode=True,
    )
    command = info_command(program_path(module), module.params)
    rc, stdout, stderr = module.run_command(command)
    info, failure = info_result(rc, stdout, stderr)
    if failure:
        module.fail_json(msg=failure, command=command, rc=rc, stderr=stderr)
    info.pop('reachable')
    info.pop('reason')
    if module.params['facts']:
        module.exit_json(changed=False, command=command, ansible_facts={'zel_firmware': info}, **info)
    module.exit_json(changed=False, command=command, **info)


if __name__ == '__main__':
    main()
