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
