# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""The firmware_plan module: every device's decision, and never a failure for the device's sake."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

from ansible_collections.zel.firmware.plugins.modules import firmware_plan

# Recorded answers of update --dry-run --json, which prints what plan --json prints.
# fixture: decision, would_change, msg
MANIFEST_PLANS = [
    ('check_update', 'update', True, ''),
    ('check_all_current', 'current', False, ''),
    ('check_blocked_type', 'blocked', False, 'blocked: ARM image fits types 1285, 1286; this device is type 1300'),
    ('check_unreachable', 'unreachable', False,
     'unreachable: the connection to the device could not be made: connection refused by 127.0.0.1:1'),
    ('refused_manifest_missing', 'refused', False, 'cannot read the manifest: No such file or directory'),
]


@pytest.mark.parametrize('name, decision, would_change, msg', MANIFEST_PLANS)
def test_every_decision_is_reported_and_none_fails(run_module, recorded, program, name, decision, would_change, msg):
    run = recorded(name)
    args = dict(host=run['params']['host'], manifest=run['params']['manifest'] or '/m.json', program=program)
    result, commands = run_module(firmware_plan.main, args, run)
    assert commands == [[program, 'plan', '--host', args['host'], '--manifest', args['manifest'], '--json']]
    assert not result.get('failed') and result['changed'] is False
    assert 'rc' not in result, 'Ansible fails a task whose result has a non-zero rc'
    assert result['decision'] == decision and result['would_change'] is would_change
    assert msg in result['msg'] and (msg != '' or result['msg'] == '')


def test_a_refused_slot_image_is_reported_without_reading_the_device(run_module, recorded, program, tmp_path):
    result, commands = run_module(firmware_plan.main, dict(host='h', arm=str(tmp_path / 'arm.bin'), program=program),
                                  recorded('info_inventory'))
    assert not result.get('failed') and commands == []
    assert result['decision'] == 'refused' and result['msg'] == '--arm: file not found: %s' % (tmp_path / 'arm.bin')


@pytest.mark.parametrize('name, decision, msg', [
    ('info_inventory', 'update', ''),
    ('info_inventory_unreachable', 'unreachable',
     'the connection to the device could not be made: connection refused by 127.0.0.1:1'),
])
def test_slot_images_read_the_device(run_module, recorded, program, tmp_path, name, decision, msg):
    arm = tmp_path / 'arm.bin'
    arm.write_bytes(b'\1' * 100)
    result, commands = run_module(firmware_plan.main, dict(serial='/dev/ttyUSB0', flow='rts', arm=str(arm),
                                                           program=program), recorded(name))
    assert commands == [[program, 'info', '--serial', '/dev/ttyUSB0', '--flow', 'rts', '--json']]
    assert not result.get('failed') and result['decision'] == decision and result['msg'] == msg
