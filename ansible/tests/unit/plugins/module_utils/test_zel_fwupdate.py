# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Reading the program's output: what it prints besides JSON, and its messages."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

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


def test_diff_lists_the_slots_in_update_order():
    diff = zel_fwupdate.diff_of('d:1', {'FPGA': {'before': '1', 'after': '2'}, 'BIOS': {'before': None, 'after': '3'}})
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
