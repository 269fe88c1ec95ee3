# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Reading the program's output: what it prints besides JSON, and its messages."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import json

import pytest

from ansible_collections.zel.firmware.plugins.module_utils import zel_fwupdate


def test_events_skip_what_is_no_json_object():
    stdout = '{"event":"plan"}\n\nnot json\n[1,2]\n{"event":"summary"\n{"event":"summary","devices":[]}\n'
    assert zel_fwupdate.parse_events(stdout) == [{'event': 'plan'}, {'event': 'summary', 'devices': []}]


@pytest.mark.parametrize('stderr, rc, message', [
    ("zel-fwupdate: bad\nTry 'zel-fwupdate --help' for the commands and options.\n", 2, 'zel-fwupdate: bad'),
    ('', 143, 'zel-fwupdate ended with exit code 143'),
    ('first\nsecond\n', 1, 'first second'),
])
def test_tool_message(stderr, rc, message):
    assert zel_fwupdate.tool_message(stderr, rc) == message


@pytest.mark.parametrize('answer', [None, {}, {'devices': []}, {'devices': ['x']}, {'FW_VERSION': {}}])
def test_an_answer_of_neither_shape_is_not_read(answer):
    assert zel_fwupdate.normalize_info(answer) is None


def test_an_old_version_text_without_a_number_is_kept_as_it_is():
    info = zel_fwupdate.normalize_info({'COMMON_INFO': {'device_type': 'x'}, 'FW_VERSION': {'ARM': '?'}})
    assert info['versions'] == {'ARM': {'version': '?', 'raw': None}} and info['device_type'] is None


def image(slot, before, after, decision='update', file=None, sha256=None, result=None):
    return dict(slot=slot, before=before, after=after, decision=decision, file=file, sha256=sha256, result=result)


def test_diff_lists_the_slots_in_update_order():
    diff = zel_fwupdate.diff_of('d:1', [image('FPGA', '1', '2'), image('BIOS', None, '3')])
    assert diff == {'before_header': 'd:1', 'after_header': 'd:1', 'before': 'BIOS=-\nFPGA=1\n',
                    'after': 'BIOS=3\nFPGA=2\n'}


PARAMS = dict(arm='arm.bin', bios=None, dsp=None, fpga=None, reboot=True)


def _summary(result='FAILED', reason='the connection to the device could not be made: connection refused'):
    return {'event': 'summary', 'interrupted': False, 'devices': [
        {'device': '127.0.0.1:1', 'serial_no': '', 'result': result, 'reboot': '', 'verify': '', 'images': ['ARM'],
         'reason': reason}]}


@pytest.mark.parametrize('phase, result, changed', [
    ('connecting', 'FAILED', False),
    ('reading S/N', 'FAILED', False),
    ('starting', 'FAILED', False),
    ('uploading', 'FAILED', True),
    ('flashing', 'unknown', True),
    ('done', 'OK', True),
])
def test_changed_only_when_bytes_reached_the_device(phase, result, changed):
    events = [{'event': 'job_start', 'device': '127.0.0.1:1', 'slot': 'ARM'},
              {'event': 'job_end', 'device': '127.0.0.1:1', 'slot': 'ARM', 'result': result, 'phase': phase},
              _summary('OK' if result == 'OK' else 'FAILED', '' if result == 'OK' else 'why')]
    outcome = zel_fwupdate.update_result(events, PARAMS)
    assert outcome['changed'] is changed
    assert ('failure' in outcome) is (result != 'OK')


@pytest.mark.parametrize('events, what', [
    ([], 'no summary event'),
    ([{'event': 'summary', 'devices': []}], 'the summary event lists no device'),
    ([{'event': 'summary'}], 'the summary event has no list of devices'),
    ([{'event': 'summary', 'devices': 'x'}], 'the summary event has no list of devices'),
    ([{'event': 'summary', 'devices': [1]}], 'a device of the summary event is no object'),
    ([{'event': 'summary', 'devices': [{'result': 7}]}], "the summary's result is no text"),
    ([{'event': 'decisions', 'devices': {}}, _summary()], 'the decisions event has no list of devices'),
    ([{'event': 'decisions', 'devices': [{'images': 'ARM'}]}, _summary()], 'the images of a device is no list'),
    ([{'event': 'verify', 'versions': 'x'}, _summary('OK', '')], 'the versions of the verify event is no list'),
])
def test_output_that_is_not_the_documented_events_fails_the_run(events, what):
    outcome = zel_fwupdate.update_result(events, PARAMS)
    assert outcome['changed'] is False
    assert outcome['failure'].startswith("zel-fwupdate's output is not what this module reads (%s" % what)


@pytest.mark.parametrize('answer, what', [
    ({'devices': []}, 'the plan lists no device'),
    ({'devices': None}, 'the plan has no list of devices'),
    ({'devices': ['x']}, 'a device of the plan is no object'),
    ({'devices': [{'decision': 5}]}, 'the decision is no text'),
    ({'devices': [{'decision': 'maybe'}]}, 'the plan gives the device no known decision'),
    ({'devices': [{'decision': 'update', 'images': [3]}]}, 'the images of a device is no list of objects'),
])
def test_a_plan_that_is_not_the_documented_answer_fails_the_check(answer, what):
    outcome = zel_fwupdate.plan_result(answer)
    assert outcome['changed'] is False
    assert outcome['failure'].startswith("zel-fwupdate's output is not what this module reads (%s" % what)


@pytest.mark.parametrize('entry, after', [
    # A slot image has no version: the image that goes in stands for it, never "-" (a removal).
    (image('ARM', '1.2.0.3', None, file='/srv/arm.bin', sha256='ab' * 32), 'ARM=arm.bin (sha256 %s)\n' % ('ab' * 32)),
    (image('ARM', None, None, file='/srv/arm.bin'), 'ARM=arm.bin\n'),
    # Skipped by the state file, or failed: what the device had stays.
    (image('ARM', '1.2.0.3', '1.2.0.3', decision='current', file='/srv/arm.bin', sha256='ab' * 32), 'ARM=1.2.0.3\n'),
    (image('ARM', None, None, file='/srv/arm.bin', sha256='ab' * 32, result='FAILED'), 'ARM=-\n'),
])
def test_diff_shows_a_slot_image_by_file_and_sha256(entry, after):
    assert zel_fwupdate.diff_of('d:1', [entry])['after'] == after


SLOT_BOUND = zel_fwupdate.SLOT_BOUNDS['DSP']


@pytest.mark.parametrize('size, reason', [
    (0, '--dsp: empty image: {path} has no bytes (an empty DSP image is never meant)'),
    (1, None),
    (SLOT_BOUND, None),
    (SLOT_BOUND + 1, '--dsp: image too large: "{path}" has %d bytes, the DSP image may have at most %d bytes' % (
        SLOT_BOUND + 1, SLOT_BOUND)),
])
def test_a_slot_image_is_checked_as_the_updater_checks_it(tmp_path, size, reason):
    path = tmp_path / 'dsp.bin'
    path.write_bytes(b'\x5a' * size)
    sha256, failure = zel_fwupdate.check_slot_image('DSP', str(path))
    if reason is None:
        assert failure is None and sha256 == hashlib.sha256(b'\x5a' * size).hexdigest()
    else:
        assert sha256 is None and failure == reason.format(path=path)


def test_a_missing_image_or_a_folder_is_refused(tmp_path):
    assert zel_fwupdate.check_slot_image('ARM', str(tmp_path / 'none.bin')) == (
        None, '--arm: file not found: %s' % (tmp_path / 'none.bin'))
    assert zel_fwupdate.check_slot_image('ARM', str(tmp_path)) == (None, '--arm: not a file: %s' % tmp_path)


def record(slot, sha256='', outcome='OK', verify='', serial_no='005.000001'):
    return dict(device='d', serial_no=serial_no, slot=slot, sha256=sha256, outcome=outcome, verify=verify)


ARM = {'slot': 'ARM', 'sha256': 'a' * 64}


@pytest.mark.parametrize('records, verify, skipped', [
    ([record('ARM', 'a' * 64), record('')], False, True),
    # Another image, a failed job, a run that did not end OK, a job after the last run's end.
    ([record('ARM', 'b' * 64), record('')], False, False),
    ([record('ARM', 'a' * 64, 'FAILED'), record('', outcome='FAILED')], False, False),
    ([record('ARM', 'a' * 64), record('', outcome='cancelled')], False, False),
    ([record('ARM', 'a' * 64), record(''), record('ARM', 'a' * 64)], False, False),
    # Another device; a run without verify when verify is asked, and with it.
    ([record('ARM', 'a' * 64, serial_no='005.000002'), record('', serial_no='005.000002')], False, False),
    ([record('ARM', 'a' * 64), record('')], True, False),
    ([record('ARM', 'a' * 64), record('', verify='OK')], True, True),
    ([], False, False),
])
def test_the_state_file_skips_a_device_as_the_updater_does(records, verify, skipped):
    assert zel_fwupdate.already_updated(records, '005.000001', [ARM], verify) is skipped


def test_state_records_leave_out_torn_and_foreign_lines(tmp_path):
    path = tmp_path / 'site.state'
    lines = [json.dumps(record('ARM', 'a' * 64)), '{"device":"d","serial_no":"005.000001","slot":"ARM"', 'text',
             json.dumps({'device': 'd', 'slot': 1, 'sha256': '', 'outcome': 'OK'})]
    path.write_text(u'\n'.join(lines) + u'\n')
    assert zel_fwupdate.read_state_records(str(path)) == [record('ARM', 'a' * 64)]
    assert zel_fwupdate.read_state_records(str(tmp_path / 'none.state')) == []
