# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""The firmware_info module against runs of zel-fwupdate info recorded from qdm05-sim."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

import pytest

from ansible_collections.zel.firmware.plugins.modules import firmware_info

VERSIONS = {'ARM': {'raw': 16908291, 'version': '1.2.0.3'}, 'BIOS': {'raw': 16777218, 'version': '1.0.0.2'},
            'DSP': {'raw': 16777223, 'version': '1.0.0.7'}, 'FPGA': {'raw': 16777220, 'version': '1.0.0.4'},
            'MIB': {'raw': 16777217, 'version': '1.0.0.1'}}


# The inventory shape ({"devices": [...]}) is what info --json prints now for one host and
# a hosts file alike; the older single-host shape is still read.
@pytest.mark.parametrize('name, device', [('info_inventory', True), ('info_old_shape', False)])
def test_identity_and_versions_as_data_never_changed(run_module, recorded, program, name, device):
    run = recorded(name)
    result, commands = run_module(firmware_info.main, dict(host='127.0.0.1:6666', program=program), run)
    assert commands == [[program, 'info', '--host', '127.0.0.1:6666', '--json']]
    assert result['changed'] is False and not result.get('failed')
    assert result['serial_no'] == '005.000001' and result['device_type'] == 1285 and result['name'] == 'QDM05'
    assert result['versions'] == VERSIONS
    assert (result['device'] is not None) is device
    assert 'ansible_facts' not in result, 'an _info module returns data; facts only when asked'


def test_facts_only_when_asked(run_module, recorded, program):
    result, unused_commands = run_module(firmware_info.main, dict(host='127.0.0.1:6666', program=program, facts=True),
                                         recorded('info_inventory'))
    facts = result['ansible_facts']['zel_firmware']
    assert facts['versions'] == VERSIONS and facts['serial_no'] == '005.000001'
    assert 'reachable' not in facts


@pytest.mark.parametrize('name, reason', [
    ('info_inventory_unreachable', 'the connection to the device could not be made: connection refused by 127.0.0.1:1'),
    ('info_unreachable_old_shape', 'zel-fwupdate: cannot connect to 127.0.0.1:1: IDS_ERR_CONNECT'),
])
def test_a_device_that_cannot_be_read_fails_with_the_reason(run_module, recorded, program, name, reason):
    run = recorded(name)
    result, unused_commands = run_module(firmware_info.main, dict(host='127.0.0.1:1', program=program), run)
    assert result['failed'] and result['msg'] == reason


@pytest.mark.parametrize('args, command', [
    (dict(host='192.0.2.20', port=7000), ['--host', '192.0.2.20', '--port', '7000']),
    (dict(serial='/dev/ttyUSB0', line='115200,8N1'), ['--serial', '/dev/ttyUSB0', '--line', '115200,8N1']),
    (dict(serial='/dev/ttyUSB0'), ['--serial', '/dev/ttyUSB0']),
    (dict(serial='/dev/ttyUSB0', line='9600,8E1', flow='rts'),
     ['--serial', '/dev/ttyUSB0', '--line', '9600,8E1', '--flow', 'rts']),
])
def test_the_device_options(run_module, recorded, program, args, command):
    run = recorded('info_inventory')
    unused_result, commands = run_module(firmware_info.main, dict(args, program=program), run)
    assert commands == [[program, 'info'] + command + ['--json']]


@pytest.mark.parametrize('args, message', [
    (dict(), 'one of the following is required: host, serial'),
    (dict(host='h', serial='/dev/ttyS0'), 'parameters are mutually exclusive: host|serial'),
    (dict(serial='/dev/ttyS0', port=6666), 'parameters are mutually exclusive: port|serial'),
    (dict(host='h', flow='rts'), "missing parameter(s) required by 'flow': serial"),
    (dict(serial='/dev/ttyS0', flow='dtr'), 'value of flow must be one of: none, xon, rts'),
])
def test_arguments_refused(run_module, program, args, message):
    result, commands = run_module(firmware_info.main, dict(args, program=program))
    assert result['failed'] and message in result['msg'] and commands == []


def test_a_program_that_cannot_run_fails_before_anything(run_module, tmp_path):
    result, commands = run_module(firmware_info.main, dict(host='h', program=str(tmp_path / 'zel-fwupdate')))
    assert result['failed'] and commands == []
    assert result['msg'] == '%s is no program this host can run (program names zel-fwupdate)' % (
        tmp_path / 'zel-fwupdate')


def test_without_program_zel_fwupdate_is_looked_up_on_path(run_module, recorded, program, monkeypatch):
    monkeypatch.setenv('PATH', os.path.dirname(program))
    unused_result, commands = run_module(firmware_info.main, dict(host='h'), recorded('info_inventory'))
    assert commands[0][0] == program
