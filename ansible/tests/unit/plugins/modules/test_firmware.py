# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""The firmware module against runs of zel-fwupdate recorded from qdm05-sim (fixtures/)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import json

import pytest

from ansible_collections.zel.firmware.plugins.modules import firmware

# Every recorded run the module makes: (fixture, check mode).
RUNS = [
    ('check_update', True), ('check_arm_current', True), ('check_blocked_type', True),
    ('check_blocked_downgrade', True), ('check_downgrade_allowed', True), ('check_unreachable', True),
    ('check_all_current', True), ('update_verified', False), ('update_again_current', False),
    ('update_blocked', False), ('update_device_error', False), ('update_unreachable', False),
    ('update_slot_image_pending', False), ('refused_serial_with_manifest', False),
    ('refused_unknown_option', False), ('refused_manifest_missing', False),
]


def module_args(run, program):
    """The task's arguments that gave the recorded command: its params, less the defaults."""
    defaults = dict((name, spec.get('default')) for name, spec in firmware.argument_spec().items())
    args = dict((name, value) for name, value in run['params'].items() if value != defaults[name])
    args['program'] = program
    return args


@pytest.mark.parametrize('name, check_mode', RUNS)
def test_the_task_runs_the_recorded_command(run_module, recorded, program, name, check_mode):
    run = recorded(name)
    unused_result, commands = run_module(firmware.main, module_args(run, program), run, check_mode=check_mode)
    assert commands == [[program] + run['command'][1:]]


# fixture, check mode: changed, decision, versions (slot: before, after), reason (None: succeeded)
RESULTS = [
    ('check_update', True, True, 'update',
     {'ARM': ('1.2.0.3', '1.2.0.4'), 'DSP': ('1.0.0.7', '1.0.0.8')}, None),
    ('check_arm_current', True, True, 'update',
     {'ARM': ('1.2.0.4', '1.2.0.4'), 'DSP': ('1.0.0.7', '1.0.0.8')}, None),
    ('check_all_current', True, False, 'current',
     {'ARM': ('1.2.0.4', '1.2.0.4'), 'DSP': ('1.0.0.8', '1.0.0.8')}, None),
    ('check_downgrade_allowed', True, True, 'update',
     {'ARM': ('1.2.0.5', '1.2.0.4'), 'DSP': ('1.0.0.7', '1.0.0.8')}, None),
    ('check_blocked_type', True, False, 'blocked',
     {'ARM': ('1.2.0.3', '1.2.0.3'), 'DSP': ('1.0.0.7', '1.0.0.7')},
     'blocked: ARM image fits types 1285, 1286; this device is type 1300'),
    ('check_blocked_downgrade', True, False, 'blocked',
     {'ARM': ('1.2.0.5', '1.2.0.5'), 'DSP': ('1.0.0.7', '1.0.0.7')},
     "blocked: ARM 1.2.0.5 is newer than the manifest's 1.2.0.4: a downgrade, refused without --allow-downgrade"),
    ('check_unreachable', True, False, 'unreachable', {'ARM': (None, None), 'DSP': (None, None)},
     'unreachable: the connection to the device could not be made: connection refused by 127.0.0.1:1'),
    # Verified after the reboot: after is what the device reads then.
    ('update_verified', False, True, 'update',
     {'ARM': ('1.2.0.3', '1.2.0.4'), 'DSP': ('1.0.0.7', '1.0.0.8')}, None),
    ('update_again_current', False, False, 'current',
     {'ARM': ('1.2.0.4', '1.2.0.4'), 'DSP': ('1.0.0.8', '1.0.0.8')}, None),
    ('update_blocked', False, False, 'blocked',
     {'ARM': ('1.2.0.3', '1.2.0.3'), 'DSP': ('1.0.0.7', '1.0.0.7')},
     'blocked: ARM image fits types 1285, 1286; this device is type 1300'),
    # The image was sent, so the device changed even though it failed.
    ('update_device_error', False, True, 'update',
     {'ARM': ('1.2.0.3', '1.2.0.3'), 'DSP': ('1.0.0.7', '1.0.0.7')},
     'the device reported error 5 (no description known) (while sending the image; last device state: waiting)'),
    ('update_unreachable', False, False, 'unreachable', {'ARM': (None, None), 'DSP': (None, None)},
     'unreachable: the connection to the device could not be made: connection refused by 127.0.0.1:1'),
    # No manifest and no verify: nothing says what the device runs.
    ('update_slot_image_pending', False, True, 'update', {'ARM': (None, None)}, None),
]


@pytest.mark.parametrize('name, check_mode, changed, decision, versions, reason', RESULTS)
def test_result_from_the_programs_output(run_module, recorded, program, name, check_mode, changed, decision, versions,
                                         reason):
    run = recorded(name)
    result, unused_commands = run_module(firmware.main, module_args(run, program), run, check_mode=check_mode, diff=True)
    assert result['changed'] is changed
    assert result['decision'] == decision
    assert result['versions'] == dict((slot, {'before': before, 'after': after})
                                      for slot, (before, after) in versions.items())
    assert result['rc'] == run['rc']
    if reason is None:
        assert not result.get('failed')
    else:
        assert result['failed'] and result['msg'] == reason
    assert result['diff']['before'] == ''.join('%s=%s\n' % (slot, before or '-')
                                               for slot, (before, unused) in sorted(versions.items()))


def test_a_real_run_returns_jobs_reboot_verify_and_events_without_progress(run_module, recorded, program):
    run = recorded('update_verified')
    result, unused_commands = run_module(firmware.main, module_args(run, program), run)
    assert [(job['slot'], job['result']) for job in result['jobs']] == [('ARM', 'OK'), ('DSP', 'OK')]
    assert all(job['duration_ms'] >= 0 for job in result['jobs'])
    assert [image['result'] for image in result['images']] == ['OK', 'OK']
    assert result['reboot'] == 'rebooted'
    assert result['verify']['result'] == 'OK' and result['verify']['rebooted'] is True
    names = [event['event'] for event in result['events']]
    assert names[0] == 'decisions' and names[-1] == 'summary' and 'job_start' in names
    assert 'progress' not in names
    assert result['serial_no'] == '005.000001' and result['device_type'] == 1285


def test_images_left_without_a_reboot_are_pending(run_module, recorded, program):
    run = recorded('update_slot_image_pending')
    result, unused_commands = run_module(firmware.main, module_args(run, program), run)
    assert result['reboot'] == 'pending'
    assert result['images'][0]['result'] == 'OK'


@pytest.mark.parametrize('name, reason', [
    ('refused_serial_with_manifest', 'zel-fwupdate: --serial cannot be combined with --manifest: the manifest names '
                                     'the images, the devices come from --host or --hosts-file'),
    # A program without --line (before serial lines took their settings) says so itself.
    ('refused_unknown_option', "zel-fwupdate: Unknown option 'line'."),
    ('refused_manifest_missing', 'cannot read the manifest: No such file or directory'),
])
def test_a_refusal_fails_with_the_programs_own_words(run_module, recorded, program, name, reason):
    run = recorded(name)
    result, unused_commands = run_module(firmware.main, module_args(run, program), run)
    assert result['failed'] and result['rc'] == 2
    assert reason in result['msg'] and '--help' not in result['msg']


def test_a_lost_log_line_fails_the_task_but_says_the_image_went_in(run_module, recorded, program):
    run = dict(recorded('update_verified'), rc=3,
               stderr='zel-fwupdate: /var/log/zel.log: cannot write the log line: No space left on device\n')
    result, unused_commands = run_module(firmware.main, module_args(run, program), run)
    assert result['failed'] and result['changed'] is True
    assert result['msg'] == 'zel-fwupdate: /var/log/zel.log: cannot write the log line: No space left on device'


@pytest.mark.parametrize('args, message', [
    (dict(manifest='/m.json'), 'one of the following is required: host, serial'),
    (dict(host='h'), 'one of the following is required: manifest, bios, arm, dsp, fpga'),
    (dict(host='h', serial='/dev/ttyS0', arm='/a'), 'parameters are mutually exclusive: host|serial'),
    (dict(host='h', manifest='/m.json', arm='/a'), 'parameters are mutually exclusive: manifest|arm'),
    (dict(host='h', line='115200,8N1', arm='/a'), 'missing parameter(s) required by \'line\': serial'),
    (dict(host='h', arm='/a', force=True), 'force is True but all of the following are missing: manifest'),
    (dict(host='h', arm='/a', allow_downgrade=True),
     'allow_downgrade is True but all of the following are missing: manifest'),
    (dict(host='h', manifest='/m.json', colour='red'), 'Unsupported parameters'),
    (dict(host='h', arm='/a', trusted_keys='/k'), 'missing parameter(s) required by \'trusted_keys\': manifest'),
])
def test_arguments_the_module_refuses_before_running_anything(run_module, program, args, message):
    result, commands = run_module(firmware.main, dict(args, program=program))
    assert result['failed'] and message in result['msg']
    assert commands == []


def test_timeouts_port_and_force_reach_the_command_line():
    params = dict((name, spec.get('default')) for name, spec in firmware.argument_spec().items())
    params.update(host='192.0.2.20', port=7000, manifest='/m.json', force=True, allow_downgrade=True,
                  flash_timeout=0, verify_timeout=30, verify=True, reboot=False)
    assert firmware.update_command('zel-fwupdate', params, dry_run=False) == [
        'zel-fwupdate', 'update', '--host', '192.0.2.20', '--port', '7000', '--manifest', '/m.json',
        '--allow-downgrade', '--force', '--no-reboot', '--verify', '--flash-timeout', '0',
        '--verify-timeout', '30', '--json']


def test_signatures_and_trusted_keys_reach_the_command_line():
    params = dict((name, spec.get('default')) for name, spec in firmware.argument_spec().items())
    params.update(host='192.0.2.20', manifest='/m.json', trusted_keys='/etc/keys',
                  signature=['/m.json.anna.minisig', '/m.json.ben.minisig'], signatures_required=2)
    assert firmware.update_command('zel-fwupdate', params, dry_run=True) == [
        'zel-fwupdate', 'update', '--host', '192.0.2.20', '--manifest', '/m.json', '--trusted-keys', '/etc/keys',
        '--signature', '/m.json.anna.minisig', '--signature', '/m.json.ben.minisig', '--signatures-required', '2',
        '--reboot', '--dry-run', '--json']


def test_retries_reach_the_command_line_only_when_asked():
    params = dict((name, spec.get('default')) for name, spec in firmware.argument_spec().items())
    params.update(host='192.0.2.20', arm='/a.bin', retry_pause=10)
    assert '--retries' not in firmware.update_command('zel-fwupdate', params, dry_run=False)
    assert '--retry-pause' not in firmware.update_command('zel-fwupdate', params, dry_run=False)
    params.update(retries=3)
    assert firmware.update_command('zel-fwupdate', params, dry_run=False) == [
        'zel-fwupdate', 'update', '--host', '192.0.2.20', '--arm', '/a.bin', '--reboot', '--retries', '3',
        '--retry-pause', '10', '--json']


def images(tmp_path, **sizes):
    """Slot image files of these sizes, and their SHA-256 by slot."""
    paths, sha256 = {}, {}
    for name, size in sizes.items():
        data = bytes(bytearray((index * 7 + 1) % 256 for index in range(size)))
        path = tmp_path / (name + '.bin')
        path.write_bytes(data)
        paths[name] = str(path)
        sha256[name.upper()] = hashlib.sha256(data).hexdigest()
    return paths, sha256


def test_check_mode_with_slot_images_checks_them_and_reads_the_device(run_module, recorded, program, tmp_path):
    run = recorded('info_old_shape')
    paths, sha256 = images(tmp_path, arm=700, dsp=300)
    result, commands = run_module(firmware.main, dict(paths, host=run['params']['host'], program=program),
                                  run, check_mode=True, diff=True)
    assert commands == [[program] + run['command'][1:]]
    assert result['changed'] is True and not result.get('failed')
    assert result['versions'] == {'ARM': {'before': '1.2.0.3', 'after': None},
                                  'DSP': {'before': '1.0.0.7', 'after': None}}
    assert [image['sha256'] for image in result['images']] == [sha256['ARM'], sha256['DSP']]
    assert result['diff']['before'] == 'ARM=1.2.0.3\nDSP=1.0.0.7\n'
    assert result['diff']['after'] == 'ARM=arm.bin (sha256 %s)\nDSP=dsp.bin (sha256 %s)\n' % (sha256['ARM'],
                                                                                              sha256['DSP'])


@pytest.mark.parametrize('size, reason', [
    (None, '--fpga: file not found: {path}'),
    (0, '--fpga: empty image: {path} has no bytes (an empty FPGA image is never meant)'),
    (0x400001, '--fpga: image too large: "{path}" has 4194305 bytes, the FPGA image may have at most 4194304 bytes'),
])
def test_check_mode_fails_where_the_real_run_would_refuse_the_image(run_module, recorded, program, tmp_path, size,
                                                                    reason):
    path = tmp_path / 'fpga.bin'
    if size is not None:
        path.write_bytes(b'\0' * size)
    result, commands = run_module(firmware.main, dict(host='h', fpga=str(path), program=program),
                                  recorded('info_inventory'), check_mode=True)
    assert result['failed'] and result['msg'] == reason.format(path=path)
    assert commands == [], 'nothing is read from a device the real run would not reach'


def state_line(slot, sha256='', verify=''):
    return json.dumps(dict(device='127.0.0.1:6666', serial_no='005.000001', slot=slot, sha256=sha256, outcome='OK',
                           time='2026-12-17T10:00:00.000Z', verify=verify))


@pytest.mark.parametrize('recorded_sha256, changed', [(True, False), (False, True)])
def test_check_mode_with_a_state_file_predicts_the_skip(run_module, recorded, program, tmp_path, recorded_sha256,
                                                        changed):
    paths, sha256 = images(tmp_path, arm=700)
    state = tmp_path / 'site.state'
    state.write_text(u'%s\n%s\n' % (state_line('ARM', sha256['ARM'] if recorded_sha256 else 'b' * 64), state_line('')))
    result, unused_commands = run_module(
        firmware.main, dict(paths, host='127.0.0.1:6666', state_file=str(state), program=program),
        recorded('info_inventory'), check_mode=True, diff=True)
    assert result['changed'] is changed and not result.get('failed')
    assert result['decision'] == ('update' if changed else 'current')
    assert (result['diff']['before'] == result['diff']['after']) is not changed


def test_state_file_and_flow_reach_the_command_line():
    params = dict((name, spec.get('default')) for name, spec in firmware.argument_spec().items())
    params.update(serial='/dev/ttyUSB0', line='115200,8N1', flow='rts', arm='/a.bin', state_file='/var/lib/s.state')
    assert firmware.update_command('zel-fwupdate', params, dry_run=False) == [
        'zel-fwupdate', 'update', '--serial', '/dev/ttyUSB0', '--line', '115200,8N1', '--flow', 'rts',
        '--arm', '/a.bin', '--reboot', '--state', '/var/lib/s.state', '--json']


REASON_OF = dict((row[0], row[5]) for row in RESULTS)


@pytest.mark.parametrize('name', ['update_verified', 'update_device_error', 'update_again_current'])
def test_output_cut_short_by_a_signal_fails_with_the_exit_code_never_a_traceback(recorded, name):
    """The program killed mid-run (exit 143) leaves any prefix of its output, even half a line."""
    run = recorded(name)
    params = dict((option, spec.get('default')) for option, spec in firmware.argument_spec().items())
    params.update(run['params'])
    stdout = run['stdout']
    summary_complete = stdout.index('\n', stdout.index('"event":"summary"'))
    for end in sorted(set(range(0, len(stdout), 97)) | set(i for i, c in enumerate(stdout) if c == '\n')):
        result, failure = firmware.run_result(params, 143, stdout[:end], '')
        if end >= summary_complete:
            # A failed device's own reason, else the exit code's.
            assert result is not None and failure in (REASON_OF.get(name), 'zel-fwupdate ended with exit code 143')
        else:
            assert result is None and failure == 'zel-fwupdate ended with exit code 143'
