#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware_plan
short_description: Report what an update would do to a QDM05 device, without failing
version_added: "1.0.0"
description:
  - Reports one device's decision as M(zel.firmware.firmware) in check mode would, for a report
    before a rollout; it writes nothing to the device.
  - Unlike check mode it never fails for the device's sake - a device the manifest blocks,
    one that cannot be reached and an image or manifest the updater would refuse are all
    reported in C(decision) and C(msg), so C(max_fail_percentage=0) does not end a dry run.
  - With a I(manifest) it runs C(zel-fwupdate plan --json); with slot images it checks each
    image as the update would (it exists, fits its slot, its SHA-256) and reads the device
    (C(zel-fwupdate info --json)), which also works on a serial line.
  - Never C(changed); C(would_change) tells whether the update would send an image.
author:
  - ZelFirmwareUpdate2 maintainers (@zelfirmwareupdate2)
requirements:
  - zel-fwupdate on the host the module runs on (the zel-fwupdate Debian package), or its path in I(program)
extends_documentation_fragment:
  - zel.firmware.device
  - ansible.builtin.action_common_attributes
options:
  manifest:
    description:
      - The fleet manifest, as for M(zel.firmware.firmware). The updater takes no manifest on a
        serial line.
      - Exactly one of I(manifest) and the slot images is required.
    type: path
  bios:
    description: Boot loader image, as for M(zel.firmware.firmware).
    type: path
  arm:
    description: Main processor image, as for M(zel.firmware.firmware).
    type: path
  dsp:
    description: Signal processor image, as for M(zel.firmware.firmware).
    type: path
  fpga:
    description: Logic chip image, as for M(zel.firmware.firmware).
    type: path
  allow_downgrade:
    description: With a I(manifest), plan a downgrade as the update with C(allow_downgrade) would.
    type: bool
    default: false
  force:
    description: With a I(manifest), plan to send images the device has already.
    type: bool
    default: false
  state_file:
    description:
      - With slot images, the state file the update would be given; a device it records with
        these very images is planned C(current).
    type: path
  verify:
    description:
      - With I(state_file), the update asks for C(verify); a device whose recorded run was not
        verified is then planned C(update).
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    details: It only reads, so it runs the same in check mode.
  diff_mode:
    support: none
  platform:
    platforms: posix
seealso:
  - module: zel.firmware.firmware
'''

EXAMPLES = r'''
- name: What would the rollout do to each device?
  zel.firmware.firmware_plan:
    host: "{{ zel_host }}"
    manifest: /srv/firmware/fleet.json
  delegate_to: "{{ site_host }}"
  register: plan

- name: Devices that would not be updated, and why
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }}: {{ plan.decision }} {{ plan.msg }}"
  when: plan.decision not in ['update', 'current']
'''

RETURN = r'''
changed:
  description: Always false; the plan writes nothing.
  returned: always
  type: bool
would_change:
  description: Whether the update would send an image to the device.
  returned: always
  type: bool
decision:
  description: >-
    C(update) (an image would be sent), C(current) (nothing to send), C(blocked) (the manifest
    refuses the device), C(unreachable) (the device could not be read) or C(refused) (the
    updater would refuse the task's images or manifest before reaching the device).
  returned: always
  type: str
  sample: update
msg:
  description: Why the device is not updated; empty for C(update) and C(current).
  returned: always
  type: str
  sample: 'blocked: ARM image fits types 1285, 1286; this device is type 1300'
device:
  description: The device as the updater names it.
  returned: when the updater read or reached the device
  type: str
  sample: 192.0.2.20:6666
serial_no:
  description: The device's serial number.
  returned: when the updater read the device
  type: str
  sample: '005.000001'
device_type:
  description: The device's type number.
  returned: when the updater read the device
  type: int
  sample: 1285
images:
  description: >-
    One entry per image, as M(zel.firmware.firmware) returns them in check mode (C(slot),
    C(decision), C(reason), C(before), C(after), C(to), C(file), C(sha256)).
  returned: when the device was planned
  type: list
  elements: dict
versions:
  description: Each slot's version before and after, as M(zel.firmware.firmware) returns them.
  returned: when the device was planned
  type: dict
  sample: {"ARM": {"before": "1.2.0.3", "after": "1.2.0.4"}}
command:
  description: The command line the module ran; empty when an image was refused before.
  returned: always
  type: list
  elements: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zel.firmware.plugins.module_utils.zel_fwupdate import (
    DEVICE_ARGUMENT_SPEC, DEVICE_MUTUALLY_EXCLUSIVE, DEVICE_REQUIRED_BY, DEVICE_REQUIRED_ONE_OF, SLOTS,
    checked_slot_images, device_options, info_command, info_result, parse_object, plan_result, program_path,
    read_state_records, slot_images_plan, tool_message)

IMAGE_OPTIONS = tuple(slot.lower() for slot in SLOTS)


def argument_spec():
    spec = dict(DEVICE_ARGUMENT_SPEC)
    spec.update(
        manifest=dict(type='path'),
        allow_downgrade=dict(type='bool', default=False),
        force=dict(type='bool', default=False),
        state_file=dict(type='path'),
        verify=dict(type='bool', default=False),
    )
    for name in IMAGE_OPTIONS:
        spec[name] = dict(type='path')
    return spec


def plan_command(program, params):
    command = [program, 'plan'] + device_options(params) + ['--manifest', params['manifest']]
    if params['allow_downgrade']:
        command.append('--allow-downgrade')
    if params['force']:
        command.append('--force')
    return command + ['--json']


def manifest_plan(params, rc, stdout, stderr):
    """The device's plan from plan --json; the updater's refusal when it printed none."""
    answer = parse_object(stdout)
    if answer is None or 'devices' not in answer:
        return dict(decision='refused', failure=tool_message(stderr, rc))
    return plan_result(answer)


def slot_images_decision(params, rc, stdout, stderr, sha256):
    info, failure = info_result(rc, stdout, stderr)
    if failure:
        return dict(decision='unreachable', failure=failure)
    records = read_state_records(params['state_file']) if params['state_file'] else []
    return slot_images_plan(params, info, sha256, records)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(),
        mutually_exclusive=DEVICE_MUTUALLY_EXCLUSIVE + [('manifest', name) for name in IMAGE_OPTIONS],
        required_one_of=DEVICE_REQUIRED_ONE_OF + [('manifest',) + IMAGE_OPTIONS],
        required_if=[('allow_downgrade', True, ('manifest',)), ('force', True, ('manifest',))],
        required_by=DEVICE_REQUIRED_BY,
        supports_check_mode=True,
    )
    params = module.params
    program = program_path(module)
    result = dict(command=[])
    if params['manifest']:
        command = plan_command(program, params)
        rc, stdout, stderr = module.run_command(command)
        result.update(manifest_plan(params, rc, stdout, stderr), command=command)
    else:
        sha256, failure = checked_slot_images(params)
        if failure:
            result.update(decision='refused', failure=failure)
        else:
            command = info_command(program, params)
            rc, stdout, stderr = module.run_command(command)
            result.update(slot_images_decision(params, rc, stdout, stderr, sha256), command=command)
    # No exit code either: Ansible fails a task whose result has a non-zero rc, and plan's 1 for
    # a blocked or unreachable device is no failure here.
    for unused in ('events', 'reboot', 'verify'):
        result.pop(unused, None)
    module.exit_json(changed=False, would_change=result['decision'] == 'update', msg=result.pop('failure', ''),
                     **dict((key, value) for key, value in result.items() if key != 'changed'))


if __name__ == '__main__':
    main()
