"""Makes ansible_collections.zel.firmware importable for a plain pytest run.

ansible-test lays the collection out as ansible_collections/zel/firmware; run from the
source folder (ansible/) the same layout is made in a scratch folder with a symlink.
"""

import json
import os
import sys
import tempfile

import pytest

COLLECTION = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures')


def _collections_root():
    parts = COLLECTION.split(os.sep)
    if len(parts) > 3 and parts[-3] == 'ansible_collections':
        return os.sep.join(parts[:-3])
    root = tempfile.mkdtemp(prefix='zel-firmware-units-')
    os.makedirs(os.path.join(root, 'ansible_collections', 'zel'))
    os.symlink(COLLECTION, os.path.join(root, 'ansible_collections', 'zel', 'firmware'))
    return root


if 'ansible_collections.zel.firmware' not in sys.modules:
    sys.path.insert(0, _collections_root())


@pytest.fixture
def program(tmp_path):
    """A stand-in for zel-fwupdate that the module may run; run_module answers in its place."""
    path = tmp_path / 'zel-fwupdate'
    path.write_text(u'#!/bin/sh\nexit 2\n')
    path.chmod(0o755)
    return str(path)


@pytest.fixture
def recorded():
    """A run recorded from the real program (fixtures/record.py): command, params, rc, stdout, stderr."""
    def load(name):
        with open(os.path.join(FIXTURES, name + '.json')) as data:
            return json.load(data)
    return load


class ModuleExit(Exception):
    """exit_json or fail_json was called; args holds what the module returned."""

    def __init__(self, result, failed):
        super(ModuleExit, self).__init__(result)
        self.result = result
        self.failed = failed


@pytest.fixture
def run_module(monkeypatch):
    """Runs a module's main() with these arguments, its one command answered by a recorded run.

    Returns the module's result (with 'failed' when it failed) and the commands it ran.
    """
    from ansible.module_utils import basic
    from ansible.module_utils.common.text.converters import to_bytes

    def run(main, args, answer=None, check_mode=False, diff=False):
        module_args = dict(args, _ansible_check_mode=check_mode, _ansible_diff=diff)
        monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': module_args})))
        commands = []

        def run_command(module, command, *unused_args, **unused_kwargs):
            commands.append(command)
            return answer['rc'], answer['stdout'], answer['stderr']

        def exit_json(module, **result):
            raise ModuleExit(result, False)

        def fail_json(module, **result):
            raise ModuleExit(dict(result, failed=True), True)

        monkeypatch.setattr(basic.AnsibleModule, 'run_command', run_command)
        monkeypatch.setattr(basic.AnsibleModule, 'exit_json', exit_json)
        monkeypatch.setattr(basic.AnsibleModule, 'fail_json', fail_json)
        with pytest.raises(ModuleExit) as ended:
            main()
        return ended.value.result, commands
    return run
