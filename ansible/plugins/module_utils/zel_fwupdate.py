# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Runs zel-fwupdate with --json and turns its output into module results.

The modules never speak to a device themselves: every reading and every image goes
through the updater, so the protocol lives in one program only.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import errno
import hashlib
import json
import os
import re
import stat

from ansible.module_utils.six import string_types

# The slots in the order the updater sends them.
SLOTS = ('BIOS', 'ARM', 'DSP', 'FPGA')

# The device options both modules share; firmware adds the update's own.
DEVICE_ARGUMENT_SPEC = dict(
    host=dict(type='str'),
    port=dict(type='int'),
    serial=dict(type='str'),
    line=dict(type='str'),
    flow=dict(type='str', choices=['none', 'xon', 'rts']),
    program=dict(type='path'),
)
DEVICE_MUTUALLY_EXCLUSIVE = [('host', 'serial'), ('port', 'serial')]
DEVICE_REQUIRED_ONE_OF = [('host', 'serial')]
DEVICE_REQUIRED_BY = {'line': 'serial', 'flow': 'serial'}

# The most bytes each slot's image may have, as the updater refuses them (its image table).
SLOT_BOUNDS = {'BIOS': 0x100000, 'ARM': 0x300000, 'DSP': 0x100000, 'FPGA': 0x400000}


def program_path(module):
    """The updater to run: the program argument, else zel-fwupdate on PATH."""
    program = module.params['program']
    if not program:
        return module.get_bin_path('zel-fwupdate', required=True)
    if os.path.isdir(program) or not os.access(program, os.X_OK):
        module.fail_json(msg='%s is no program this host can run (program names zel-fwupdate)' % program)
    return program


def device_options(params):
    """The command line options that name the one device of this task."""
    if params.get('serial'):
        options = ['--serial', params['serial']]
        if params.get('line'):
            options += ['--line', params['line']]
        if params.get('flow'):
            options += ['--flow', params['flow']]
        return options
    options = ['--host', params['host']]
    if params.get('port') is not None:
        options += ['--port', str(params['port'])]
    return options


def info_command(program, params):
    return [program, 'info'] + device_options(params) + ['--json']


def check_slot_image(slot, path):
    """The SHA-256 of a slot image the updater would send, or None and why it would refuse it.

    The same checks as the updater's before anything is sent: a regular file, within the
    slot's bound, readable, not empty; the reasons in its words.
    """
    option = '--' + slot.lower()
    try:
        info = os.stat(path)
    except OSError as error:
        if error.errno in (errno.ENOENT, errno.ENOTDIR):
            return None, '%s: file not found: %s' % (option, path)
        return None, '%s: cannot read %s: %s' % (option, path, error.strerror)
    if not stat.S_ISREG(info.st_mode):
        return None, '%s: not a file: %s' % (option, path)
    if info.st_size > SLOT_BOUNDS[slot]:
        return None, '%s: image too large: "%s" has %d bytes, the %s image may have at most %d bytes' % (
            option, path, info.st_size, slot, SLOT_BOUNDS[slot])
    digest = hashlib.sha256()
    try:
        with open(path, 'rb') as image:
            for block in iter(lambda: image.read(1 << 16), b''):
                digest.update(block)
    except (IOError, OSError) as error:
        return None, '%s: cannot read %s: %s' % (option, path, error.strerror)
    if info.st_size == 0:
        return None, '%s: empty image: %s has no bytes (an empty %s image is never meant)' % (option, path, slot)
    return digest.hexdigest(), None


def read_state_records(path):
    """The records of an update state file (one JSON object a line); torn or foreign lines are left out."""
    try:
        with open(path, 'rb') as state:
            text = state.read().decode('utf-8', 'replace')
    except (IOError, OSError) as error:
        if error.errno == errno.ENOENT:
            return []
        raise
    return [record for record in parse_events(text)
            if all(isinstance(record.get(key), str) for key in ('device', 'slot', 'sha256', 'outcome'))]


def already_updated(records, serial_no, images, verify):
    """Whether the updater's --state would skip this device: its last run ended OK (verified
    when verify is asked) after all its jobs, and each image's slot last took that SHA-256."""
    if not serial_no or not images:
        return False
    run = None
    job_after_run = False
    for record in records:
        if record.get('serial_no') == serial_no:
            job_after_run = bool(record.get('slot')) and run is not None
            run = record if not record.get('slot') else run
    if run is None or job_after_run or run.get('outcome') != 'OK' or (verify and run.get('verify') != 'OK'):
        return False
    for image in images:
        last = None
        for record in records:
            if record.get('serial_no') == serial_no and record.get('slot') == image['slot']:
                last = record
        if last is None or last.get('outcome') != 'OK' or last.get('sha256') != image['sha256']:
            return False
    return True


def parse_events(stdout):
    """One JSON object per line; anything else the program printed is left out."""
    events = []
    for line in stdout.splitlines():
        line = line.strip()
        if not line.startswith('{'):
            continue
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if isinstance(event, dict):
            events.append(event)
    return events


def parse_object(stdout):
    """The single JSON object of plan --json, update --dry-run --json or info --json."""
    try:
        answer = json.loads(stdout)
    except ValueError:
        return None
    return answer if isinstance(answer, dict) else None


def tool_message(stderr, rc):
    """The program's own words from standard error, without its pointer to --help."""
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    lines = [line for line in lines if not line.startswith("Try 'zel-fwupdate --help'")]
    if lines:
        return ' '.join(lines)
    return 'zel-fwupdate ended with exit code %d' % rc


def _number(value):
    try:
        return int(value)
    except (TypeError, ValueError):
        return None


# "1.2.0.4 (16908292)", how the older info --json writes a version.
_OLD_VERSION = re.compile(r'^\s*(\S+)\s*\((\d+)\)\s*$')


def _old_version(text):
    match = _OLD_VERSION.match(text or '')
    if not match:
        return {'version': text, 'raw': None}
    return {'version': match.group(1), 'raw': int(match.group(2))}


def normalize_info(answer):
    """The first device of an info --json answer, in the inventory's shape.

    Current: {"devices": [{"device", "reachable", "reason", "name", "serial_no",
    "device_type", "versions": {"ARM": {"version", "raw"}, ...}}]}, one shape for --host
    and --hosts-file. Older builds printed, for one --host, {"COMMON_INFO": {...},
    "FW_VERSION": {"ARM": "1.2.0.4 (16908292)", ...}, "SERIAL_NO": {...}}; both are read.
    Returns None for anything else.
    """
    if not isinstance(answer, dict):
        return None
    if isinstance(answer.get('devices'), list):
        if not answer['devices'] or not isinstance(answer['devices'][0], dict):
            return None
        device = answer['devices'][0]
        return {
            'device': device.get('device'),
            'reachable': bool(device.get('reachable')),
            'reason': device.get('reason') or '',
            'name': device.get('name'),
            'serial_no': device.get('serial_no'),
            'device_type': device.get('device_type'),
            'versions': dict(device.get('versions') or {}),
        }
    common = answer.get('COMMON_INFO')
    if not isinstance(common, dict):
        return None
    versions = answer.get('FW_VERSION') or {}
    serial = answer.get('SERIAL_NO') or {}
    return {
        'device': None,
        'reachable': True,
        'reason': '',
        'name': common.get('name'),
        'serial_no': serial.get('s/n') or common.get('s/n'),
        'device_type': _number(common.get('device_type')),
        'versions': dict((image, _old_version(text)) for image, text in versions.items()),
    }


def info_result(rc, stdout, stderr):
    """The device's identity and versions from info --json, or None and why it could not be read."""
    info = normalize_info(parse_object(stdout))
    if info is not None and not info['reachable'] and info['reason']:
        return None, info['reason']
    if info is None or not info['reachable'] or rc != 0:
        return None, tool_message(stderr, rc)
    return info, None


# The phases of a job in which bytes of its image had reached the device.
_PHASES_THAT_SENT = ('uploading', 'finishing', 'flashing', 'done')


class OutputError(Exception):
    """The program's output is not the documented events: the task fails with this message."""

    def __init__(self, what):
        super(OutputError, self).__init__(
            "zel-fwupdate's output is not what this module reads (%s); its standard output is in the "
            "task's result" % what)


def _first_device(answer, where):
    """The first device object of an answer's or event's devices list."""
    devices = answer.get('devices') if isinstance(answer, dict) else None
    if not isinstance(devices, list):
        raise OutputError('%s has no list of devices' % where)
    if not devices:
        raise OutputError('%s lists no device' % where)
    if not isinstance(devices[0], dict):
        raise OutputError('a device of %s is no object' % where)
    return devices[0]


def _listed(value, where):
    """A list of objects, or nothing."""
    if value is None:
        return []
    if not isinstance(value, list) or not all(isinstance(item, dict) for item in value):
        raise OutputError('%s is no list of objects' % where)
    return value


def _text(value, where):
    if value is not None and not isinstance(value, string_types):
        raise OutputError('%s is no text' % where)
    return value


def _plan_images(device):
    return [dict(
        slot=image.get('slot'),
        decision=image.get('decision'),
        reason=image.get('reason') or '',
        before=image.get('from'),
        to=image.get('to'),
        file=image.get('file'),
        sha256=image.get('sha256'),
        result=None,
    ) for image in _listed(device.get('images'), 'the images of a device')]


def _first(events, name):
    for event in events:
        if event.get('event') == name:
            return event
    return None


def _failure(decision, reason):
    """A blocked or unreachable device's reason, with the decision in front as the
    update's summary writes it."""
    if decision in ('blocked', 'unreachable') and reason and not reason.startswith(decision + ':'):
        return '%s: %s' % (decision, reason)
    return reason


def versions_of(images):
    """Before and after per slot, for the result and the diff."""
    return dict((image['slot'], {'before': image['before'], 'after': image['after']})
                for image in images if image.get('slot'))


def _image_after(image):
    """A slot's state after the run as the diff shows it: the version when one is known, else
    the image that goes (or went) in, named by its file and SHA-256."""
    if (image['after'] is not None or image['decision'] != 'update' or not image.get('file')
            or image.get('result') not in (None, 'OK')):
        return image['after']
    if image.get('sha256'):
        return '%s (sha256 %s)' % (os.path.basename(image['file']), image['sha256'])
    return os.path.basename(image['file'])


def diff_of(label, images):
    """Each slot's version before and, after, its version or the image it gets."""
    ordered = sorted((image for image in images if image.get('slot') in SLOTS), key=lambda image: SLOTS.index(image['slot']))

    def text(value_of):
        return ''.join('%s=%s\n' % (image['slot'], '-' if value_of(image) is None else value_of(image))
                       for image in ordered)

    return {'before_header': label, 'after_header': label, 'before': text(lambda image: image['before']),
            'after': text(_image_after)}


def _result(changed, device, decision, images, **more):
    """What every run returns: the device, its decision, each image and the versions."""
    result = dict(changed=changed, device=device.get('device'), serial_no=device.get('serial_no'),
                  device_type=device.get('device_type'), decision=decision, images=images,
                  versions=versions_of(images), reboot='', verify=None, events=[])
    result.update(more)
    return result


def _slot_images(params, reason, versions, sha256=None):
    """The slot images given instead of a manifest: each is sent, whatever the device has
    (unless the state file says it went in already)."""
    return [dict(slot=slot, decision='update', reason=reason, before=(versions.get(slot) or {}).get('version'),
                 after=None, to=None, file=params[slot.lower()], sha256=(sha256 or {}).get(slot), result=None)
            for slot in SLOTS if params.get(slot.lower())]


def checked_slot_images(params):
    """Check mode: each slot image's SHA-256 by slot, or None and the updater's refusal."""
    sha256 = {}
    for slot in SLOTS:
        if params.get(slot.lower()):
            sha256[slot], failure = check_slot_image(slot, params[slot.lower()])
            if failure:
                return None, failure
    return sha256, None


def plan_result(answer):
    """Check mode with a manifest: what update --dry-run --json says this device would get.

    Output that is not the documented answer gives a result with only its failure.
    """
    try:
        return _plan_result(answer)
    except OutputError as error:
        return dict(changed=False, failure=str(error))


def _plan_result(answer):
    device = _first_device(answer, 'the plan')
    decision = _text(device.get('decision'), 'the decision')
    if decision not in ('update', 'current', 'blocked', 'unreachable'):
        raise OutputError('the plan gives the device no known decision')
    images = _plan_images(device)
    for image in images:
        image['after'] = image['to'] if image['decision'] == 'update' else image['before']
    result = _result(decision == 'update', device, decision, images)
    if decision in ('blocked', 'unreachable'):
        result['failure'] = _failure(decision, device.get('reason') or '')
    return result


def slot_images_plan(params, info, sha256, records):
    """Check mode with slot images: every image would be sent, unless the state file's records
    (of state_file) show the device took these very images already."""
    versions = info.get('versions') or {}
    images = _slot_images(params, 'no manifest: sent whatever the device has', versions, sha256)
    if already_updated(records, info.get('serial_no'), images, params.get('verify')):
        for image in images:
            image.update(decision='current', reason='the state file records this image on the device', after=image['before'])
        return _result(False, info, 'current', images)
    return _result(bool(images), info, 'update', images)


def update_result(events, params):
    """A real run: the events of update --json for this one device.

    changed is true exactly when bytes of an image reached the device (a job that ended OK,
    or in a phase after the upload began); a job refused at the connection changed nothing.
    After per slot: the version read back after the reboot (verify), else the version the
    image installs once the device runs it, else the version before. Output that is not the
    documented events gives a result with only its failure.
    """
    try:
        return _update_result(events, params)
    except OutputError as error:
        return dict(changed=False, failure=str(error))


def _update_result(events, params):
    decisions = _first(events, 'decisions')
    summary = _first(events, 'summary')
    if summary is None:
        raise OutputError('no summary event')
    verify = _first(events, 'verify')
    reboot = _first(events, 'reboot')
    device_summary = _first_device(summary, 'the summary event')
    _text(device_summary.get('result'), "the summary's result")
    _text(device_summary.get('reason'), "the summary's reason")
    planned = _first_device(decisions, 'the decisions event') if decisions else {}

    if decisions:
        images = _plan_images(planned)
        decision = planned.get('decision')
    else:
        images = _slot_images(params, '', {})
        decision = 'update'

    by_slot = dict((image['slot'], image) for image in images)
    jobs = []
    for event in events:
        if event.get('event') != 'job_end':
            continue
        jobs.append(dict((key, event.get(key)) for key in (
            'slot', 'result', 'reason', 'code', 'device_error', 'phase', 'duration_ms', 'sha256')))
        image = by_slot.get(event.get('slot'))
        if image is not None:
            image['result'] = event.get('result')
            image['sha256'] = image['sha256'] or event.get('sha256')

    read_back = {}
    if verify:
        for entry in _listed(verify.get('versions'), 'the versions of the verify event'):
            read_back[entry.get('image')] = entry
    rebooted = bool(verify and verify.get('rebooted') and verify.get('result') == 'OK')
    for image in images:
        entry = read_back.get(image['slot'])
        if entry and image['before'] is None:
            image['before'] = entry.get('before')
        if rebooted and entry:
            image['after'] = entry.get('after')
        elif image['result'] == 'OK' and image['to'] is not None:
            image['after'] = image['to']
        else:
            image['after'] = image['before']

    changed = any(job['result'] == 'OK' or job['phase'] in _PHASES_THAT_SENT for job in jobs)
    if not decisions and device_summary.get('result') == 'skipped':
        # state_file: the device took these very images already.
        decision = 'current'
        for image in images:
            image.update(decision='current', reason=device_summary.get('reason') or '')
    reboot_state = device_summary.get('reboot') or (reboot or {}).get('result') or ''
    if reboot_state == 'rebooting':
        reboot_state = 'rebooted'
    if not reboot_state and changed and device_summary.get('result') == 'OK':
        # Builds without the reboot event: --reboot reboots every device whose images
        # all went in, --no-reboot leaves it pending.
        reboot_state = 'rebooted' if params.get('reboot') else 'pending'
    device = dict(planned, device=device_summary.get('device') or planned.get('device'),
                  serial_no=device_summary.get('serial_no') or planned.get('serial_no'))
    result = _result(changed, device, decision, images, jobs=jobs, reboot=reboot_state, verify=verify,
                     events=[event for event in events if event.get('event') != 'progress'])
    if device_summary.get('result') not in (None, 'OK', 'skipped') or (verify or {}).get('result') == 'FAILED':
        result['failure'] = (device_summary.get('reason') or (verify or {}).get('reason')
                             or 'the update of %s ended %s' % (result['device'], device_summary.get('result')))
    return result
