#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware
short_description: Update the firmware of a QDM05 device through zel-fwupdate
version_added: "1.0.0"
description:
  - Runs C(zel-fwupdate update --json) for one device, on a TCP connection (I(host), I(port))
    or a serial line (I(serial), I(line)), and reads its JSON events.
  - With a I(manifest) the updater reads the device first and sends only the images whose
    version the device lacks; a device already current is left alone and the task reports
    C(changed=false), so running a play again changes nothing.
  - A device the manifest blocks (an image that does not fit its type, a downgrade, a version
    below the image's lowest) fails before anything is sent, with the updater's reason.
  - With the slot images I(bios), I(arm), I(dsp), I(fpga) instead of a manifest every image is
    sent on every run, as the updater knows no image's version without a manifest, unless
    I(state_file) records that the device took these very images (by SHA-256) already.
  - C(changed) is true only when an image was sent to the device.
  - Check mode runs C(zel-fwupdate update --dry-run) with the same options, which reads the
    device and writes nothing; C(changed) then says whether an image would be sent. With slot
    images check mode checks each image as the real run would (it exists, is a regular file
    within its slot's bound, is not empty, its SHA-256), fails where the real run would refuse
    it, reads the device (C(zel-fwupdate info)), and with I(state_file) reports C(changed=false)
    for a device the state file says took these images already.
  - The module runs where it is executed (usually C(delegate_to) a host of the device's site
    that reaches it); the device itself runs no Python.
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
      - The fleet manifest (JSON, see the updater's C(docs/manifest.md)) that names per slot the
        image file, its SHA-256, the version it installs and the device types it fits.
      - Exactly one of I(manifest) and the slot images is required.
    type: path
  signature:
    description:
      - With a I(manifest), its minisign signature files (C(--signature), one per signer). Left
        out, the updater reads C(MANIFEST.minisig) once the host trusts any key.
    type: list
    elements: path
  trusted_keys:
    description:
      - With a I(manifest), the minisign public key file, or folder of C(*.pub) files, whose
        signatures the manifest needs (C(--trusted-keys)). Left out, the host's
        C(/etc/zel-fwupdate/trusted-keys.d/) and the user's C(~/.config/zel-fwupdate/trusted-keys.d/).
      - Once any key is trusted, an unsigned, expired or older release fails the task before the
        device is reached.
    type: path
  signatures_required:
    description:
      - With a I(manifest), how many distinct trusted keys must have signed it
        (C(--signatures-required)). Left out, one.
    type: int
  bios:
    description: Boot loader image, sent on every run (no manifest).
    type: path
  arm:
    description: Main processor image, sent on every run (no manifest).
    type: path
  dsp:
    description: Signal processor image, sent on every run (no manifest).
    type: path
  fpga:
    description: Logic chip image, sent on every run (no manifest).
    type: path
  reboot:
    description:
      - Reboot the device once all its images went in (C(--reboot)); C(false) leaves the reboot
        pending (C(--no-reboot)).
      - The device runs, and reports, the new firmware only after a reboot, so without one a
        second run with a manifest sends the images again.
    type: bool
    default: true
  verify:
    description:
      - After the update read the device's identity and versions again (after its reboot, once it
        answers) and fail when a version read back is not the manifest's (C(--verify)).
    type: bool
    default: false
  flash_timeout:
    description:
      - Fail when the device has not finished flashing this many seconds after its image was sent
        (C(--flash-timeout)); 0 waits without limit. Left out, the updater's 900 s apply.
    type: int
  verify_timeout:
    description:
      - With I(verify), fail when the device does not answer this many seconds after its reboot
        (C(--verify-timeout)). Left out, the updater's 120 s apply.
    type: int
  retries:
    description:
      - Try the device again, up to this many more times, when it refused or dropped the connection
        before its first image went in (C(--retries)); never after an image was sent. Waves and a
        failure limit across devices are Ansible's own C(serial) and C(max_fail_percentage).
    type: int
    default: 0
  retry_pause:
    description:
      - With I(retries), the seconds before the first retry, doubled for each further one, at most
        300 (C(--retry-pause)). Left out, the updater's 5 s apply.
    type: int
  allow_downgrade:
    description:
      - With a I(manifest), send an image to a device that has a newer version (C(--allow-downgrade)).
    type: bool
    default: false
  force:
    description:
      - With a I(manifest), send an image to a device that has its version already (C(--force));
        the task then reports C(changed) on every run.
    type: bool
    default: false
  log:
    description:
      - The file the updater appends its result lines to (C(--log)). Left out, the updater's
        default applies (beside the program when its folder may be written, else
        C(~/.local/state/zel-fwupdate/zel-fwupdate.log)).
    type: path
  state_file:
    description:
      - Record each image's result in this file on the host the module runs on (C(--state)), and
        skip a device that, by its serial number, took these very images already (same SHA-256,
        ended OK, verified when I(verify) is asked). A second run with slot images then changes
        nothing.
      - The updater holds a lock on the file for its run and refuses one that another run
        holds - give each device its own file, or update the devices that share one one at a
        time (C(throttle=1)).
    type: path
notes:
  - The updater refuses a serial line beside a I(manifest); use slot images there.
  - The diff shows each slot's version before and, after, the version it will run or, where
    no version is known (slot images), the image's file name and SHA-256.
  - Use C(throttle=1) for devices that share one serial line, and C(serial) and
    C(max_fail_percentage) on the play to roll out in waves.
attributes:
  check_mode:
    support: full
    details: Reads the device and checks every image; nothing is written to the device.
  diff_mode:
    support: full
  platform:
    platforms: posix
seealso:
  - module: zel.firmware.firmware_info
  - module: zel.firmware.firmware_plan
'''

EXAMPLES = r'''
- name: Bring a device up to a release two people signed with minisign
  zel.firmware.firmware:
    host: 192.0.2.20
    manifest: /srv/firmware/fleet.json
    signature:
      - /srv/firmware/fleet.json.anna.minisig
      - /srv/firmware/fleet.json.ben.minisig
    trusted_keys: /etc/zel-fwupdate/trusted-keys.d
    signatures_required: 2

- name: Bring a device up to the fleet manifest, reboot it and check what it runs then
  zel.firmware.firmware:
    host: "{{ zel_host }}"
    port: "{{ zel_port | default(omit) }}"
    manifest: /srv/firmware/fleet.json
    reboot: true
    verify: true
    flash_timeout: 600
  delegate_to: "{{ site_host }}"
  register: update

- name: See what a device would get, without writing to it
  zel.firmware.firmware:
    host: 192.0.2.20
    manifest: /srv/firmware/fleet.json
  check_mode: true
  diff: true

- name: Send a DSP image over a serial line, one device of the line at a time
  zel.firmware.firmware:
    serial: /dev/ttyUSB0
    line: 115200,8N1
    dsp: /srv/firmware/dsp.bin
    reboot: false
  throttle: 1

- name: Send slot images once; a second run skips the devices that took them
  zel.firmware.firmware:
    serial: /dev/ttyUSB0
    line: 115200,8N1
    flow: rts
    arm: /srv/firmware/arm.bin
    state_file: /var/lib/zel-fwupdate/site.state
  throttle: 1

- name: Use a zel-fwupdate that is not on PATH
  zel.firmware.firmware:
    host: 192.0.2.21:6666
    manifest: /srv/firmware/fleet.json
    program: /opt/zel/bin/zel-fwupdate
'''

RETURN = r'''
changed:
  description: Whether an image was sent (in check mode, whether one would be).
  returned: always
  type: bool
device:
  description: The device as the updater names it, C(HOST:PORT), or the serial line's path; null when it did not name it.
  returned: always
  type: str
  sample: 192.0.2.20:6666
serial_no:
  description: The device's serial number; null when the updater did not read the device.
  returned: always
  type: str
  sample: '005.000001'
device_type:
  description: The device's type number (C(COMMON_INFO.device_type)); null when the updater did not read the device.
  returned: always
  type: int
  sample: 1285
decision:
  description: >-
    What the manifest decided for the device: C(update) (something is sent), C(current)
    (nothing to send), C(blocked) or C(unreachable). With slot images C(update), or C(current)
    when I(state_file) records the images on the device.
  returned: always
  type: str
  sample: update
release:
  description: >-
    What was trusted of the manifest: C(signed), and when signed the signers' C(keys), the
    C(channel), C(serial) and C(expires), and C(older_release) for an older release taken on purpose.
  returned: with a manifest
  type: dict
  sample: {"signed": true, "keys": ["8FE0D07115E33691"], "channel": "studio", "serial": 42,
           "expires": "2027-01-31T00:00:00Z"}
images:
  description: One entry per image the manifest names (or per slot image given), in slot order.
  returned: always
  type: list
  elements: dict
  contains:
    slot:
      description: C(BIOS), C(ARM), C(DSP) or C(FPGA).
      type: str
    decision:
      description: C(update), C(current), C(blocked) or C(unreachable).
      type: str
    reason:
      description: Why, in the updater's words; empty for a plain update.
      type: str
      sample: ARM 1.2.0.4 is installed already
    before:
      description: The version the device had, one part per byte (C(1.2.0.3)); null when unknown.
      type: str
    after:
      description: >-
        The version read back after the reboot (with I(verify)), else the version the image
        installs once the device runs it, else the version before.
      type: str
    to:
      description: The version the manifest's image installs; null without a manifest.
      type: str
    file:
      description: The image file.
      type: str
    sha256:
      description: >-
        The image's SHA-256 as the manifest names it; for a slot image the SHA-256 of its bytes
        (in check mode as checked, after a real run as sent), null when it was not sent.
      type: str
    result:
      description: The job's result (C(OK), C(FAILED), C(cancelled), C(unknown)); null when not sent.
      type: str
versions:
  description: Each slot's version before and after, as the diff shows them.
  returned: always
  type: dict
  sample: {"ARM": {"before": "1.2.0.3", "after": "1.2.0.4"}}
jobs:
  description: One entry per image sent, from the updater's C(job_end) events.
  returned: when not in check mode
  type: list
  elements: dict
  contains:
    slot:
      description: The slot.
      type: str
    result:
      description: C(OK), C(FAILED), C(cancelled) or C(unknown).
      type: str
    reason:
      description: Why the job failed; empty on success.
      type: str
    code:
      description: The last result code's name, for example C(IDS_ERR_OK).
      type: str
    device_error:
      description: The device's error number, 0 for none.
      type: int
    phase:
      description: Where the job stopped; C(done) on success.
      type: str
    duration_ms:
      description: The job's duration in milliseconds.
      type: int
    sha256:
      description: The SHA-256 of the bytes sent.
      type: str
reboot:
  description: >-
    C(rebooted) when the device was told to reboot after its images, C(pending) when it runs the
    new firmware only after its next reboot; empty when nothing was sent.
  returned: always
  type: str
  sample: rebooted
verify:
  description: >-
    The updater's C(verify) event (before and after of every image the device reports); null
    unless I(verify) is true and the device's images all went in.
  returned: always
  type: dict
duration_ms:
  description: How long the updater ran, in milliseconds.
  returned: always
  type: int
  sample: 5230
events:
  description: >-
    The updater's JSON events in order (C(decisions), C(plan), C(job_start), C(message),
    C(job_end), C(reboot), C(verify), C(summary)), without the C(progress) events; empty in
    check mode.
  returned: always
  type: list
  elements: dict
command:
  description: The command line the module ran.
  returned: always
  type: list
  elements: str
rc:
  description: The updater's exit code.
  returned: always
  type: int
'''

import time

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zel.firmware.plugins.module_utils.zel_fwupdate import (
    DEVICE_ARGUMENT_SPEC, DEVICE_MUTUALLY_EXCLUSIVE, DEVICE_REQUIRED_BY, DEVICE_REQUIRED_ONE_OF, SLOTS,
    checked_slot_images, diff_of, device_options, info_command, info_result, parse_events, parse_object,
    plan_result, program_path, read_state_records, slot_images_plan, tool_message, update_result)

IMAGE_OPTIONS = tuple(slot.lower() for slot in SLOTS)


def argument_spec():
    spec = dict(DEVICE_ARGUMENT_SPEC)
    spec.update(
        manifest=dict(type='path'),
        signature=dict(type='list', elements='path'),
        trusted_keys=dict(type='path'),
        signatures_required=dict(type='int'),
        reboot=dict(type='bool', default=True),
        verify=dict(type='bool', default=False),
        flash_timeout=dict(type='int'),
        verify_timeout=dict(type='int'),
        retries=dict(type='int', default=0),
        retry_pause=dict(type='int'),
        allow_downgrade=dict(type='bool', default=False),
        force=dict(type='bool', default=False),
        log=dict(type='path'),
        state_file=dict(type='path'),
    )
    for name in IMAGE_OPTIONS:
        spec[name] = dict(type='path')
    return spec


def update_command(program, params, dry_run):
    """zel-fwupdate update for this task's device; dry_run adds --dry-run (check mode)."""
    command = [program, 'update'] + device_options(params)
    if params['manifest']:
        command += ['--manifest', params['manifest']]
        if params['allow_downgrade']:
            command.append('--allow-downgrade')
        if params['force']:
            command.append('--force')
        if params['trusted_keys']:
            command += ['--trusted-keys', params['trusted_keys']]
        for signature in params['signature'] or []:
            command += ['--signature', signature]
        if params['signatures_required'] is not None:
            command += ['--signatures-required', str(params['signatures_required'])]
    for name in IMAGE_OPTIONS:
        if params[name]:
            command += ['--' + name, params[name]]
    command.append('--reboot' if params['reboot'] else '--no-reboot')
    if params['verify']:
        command.append('--verify')
    if params['flash_timeout'] is not None:
        command += ['--flash-timeout', str(params['flash_timeout'])]
    if params['verify_timeout'] is not None:
        command += ['--verify-timeout', str(params['verify_timeout'])]
    if params['retries']:
        command += ['--retries', str(params['retries'])]
        if params['retry_pause'] is not None:
            command += ['--retry-pause', str(params['retry_pause'])]
    if params['log']:
        command += ['--log', params['log']]
    if params['state_file']:
        command += ['--state', params['state_file']]
    if dry_run:
        command.append('--dry-run')
    command.append('--json')
    return command


def _with_failure(result, rc, stderr):
    """The result and the device's failure; a non-zero exit without one is the program's own."""
    failure = result.pop('failure', None)
    if rc != 0 and not failure:
        failure = tool_message(stderr, rc)
    return result, failure


def check_result(params, rc, stdout, stderr, sha256=None):
    """Check mode: the result and, when the device would fail, the reason. sha256: the slot
    images' by slot, checked before the device was read."""
    if not params['manifest']:
        info, failure = info_result(rc, stdout, stderr)
        if failure:
            return None, failure
        records = read_state_records(params['state_file']) if params['state_file'] else []
        return slot_images_plan(params, info, sha256, records), None
    answer = parse_object(stdout)
    if answer is None or 'devices' not in answer:
        return None, tool_message(stderr, rc)
    result = plan_result(answer)
    result['release'] = answer.get('release')
    return _with_failure(result, rc, stderr)


def run_result(params, rc, stdout, stderr):
    """A real run: the result and, when it failed, the reason."""
    events = parse_events(stdout)
    if not any(event.get('event') == 'summary' for event in events):
        # Refused before any device was reached (usage, manifest, image files): stderr says why.
        return None, tool_message(stderr, rc)
    result = update_result(events, params)
    result['release'] = next((event.get('release') for event in events if event.get('event') == 'decisions'), None)
    return _with_failure(result, rc, stderr)


def main():
    module = AnsibleModule(
        argument_spec=argument_spec(),
        mutually_exclusive=DEVICE_MUTUALLY_EXCLUSIVE + [('manifest', name) for name in IMAGE_OPTIONS],
        required_one_of=DEVICE_REQUIRED_ONE_OF + [('manifest',) + IMAGE_OPTIONS],
        required_if=[('allow_downgrade', True, ('manifest',)), ('force', True, ('manifest',))],
        required_by=dict(DEVICE_REQUIRED_BY, signature='manifest', trusted_keys='manifest',
                         signatures_required='manifest'),
        supports_check_mode=True,
    )
    params = module.params
    program = program_path(module)
    sha256 = None
    if module.check_mode and not params['manifest']:
        # The images first, as the real run checks them before it reaches the device.
        sha256, failure = checked_slot_images(params)
        if failure:
            module.fail_json(msg=failure)
        command = info_command(program, params)
    else:
        command = update_command(program, params, module.check_mode)

    started = time.monotonic()
    rc, stdout, stderr = module.run_command(command)
    duration_ms = int((time.monotonic() - started) * 1000)

    if module.check_mode:
        result, failure = check_result(params, rc, stdout, stderr, sha256)
    else:
        result, failure = run_result(params, rc, stdout, stderr)
    if result is None:
        module.fail_json(msg=failure, command=command, rc=rc, stdout=stdout, stderr=stderr,
                         duration_ms=duration_ms)
    result.update(command=command, rc=rc, duration_ms=duration_ms)
    if module._diff:
        result['diff'] = diff_of(result.get('device') or params['host'] or params['serial'], result['images'])
    if failure:
        module.fail_json(msg=failure, stderr=stderr, **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
