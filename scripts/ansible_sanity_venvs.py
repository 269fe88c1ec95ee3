#!/usr/bin/python3
"""Lays out the virtual environments `ansible-test sanity` wants, offline.

ansible-test installs each sanity test's requirements with pip into its own virtual
environment under ~/.ansible/test/venv, which needs the network. Debian's packages
(python3-yaml, python3-jinja2, python3-voluptuous, yamllint, pycodestyle, pylint,
python3-packaging) hold them already, so each environment is made here with the system's
packages visible and marked complete, and ansible-test uses it as it is. The changelog test's
antsibull-changelog is not packaged: where it is missing, ansible_changelog_lint.py beside
this file stands in for its fragment linter. Run it with HOME
pointing at a scratch folder, from inside the collection (ansible_collections/NAMESPACE/NAME),
with the Python that ansible-test is given (--python-interpreter).
"""

import importlib.util
import json
import os
import shutil
import subprocess
import sys

from ansible_test._internal.commands.sanity import hash_pip_commands
from ansible_test._internal.host_configs import NativePythonConfig
from ansible_test._internal.python_requirements import collect_requirements

# (label, minimize) as the sanity tests ask for them; import makes one per import type.
TESTS = (('ansible-doc', False), ('validate-modules', False), ('yamllint', False), ('pep8', False),
         ('runtime-metadata', False), ('pylint', False), ('action-plugin-docs', False), ('import', False),
         ('import.module', True), ('import.plugin', True), ('changelog', False))


def main():
    version = '%d.%d' % sys.version_info[:2]
    python = NativePythonConfig(version=version, path=sys.executable)
    for name, minimize in TESTS:
        commands = collect_requirements(python=python, controller=True, virtualenv=False, command=None,
                                        ansible=False, cryptography=False, coverage=False,
                                        minimize=minimize, sanity=name)
        label = 'sanity.%s' % name if commands else 'sanity'
        path = os.path.expanduser(os.path.join('~/.ansible/test/venv', label, version,
                                               hash_pip_commands(commands)))
        if os.path.exists(os.path.join(path, 'marker.txt')):
            continue
        subprocess.check_call([sys.executable, '-m', 'venv', '--system-site-packages', '--without-pip', path])
        with open(os.path.join(path, 'meta.install.json'), 'w', encoding='utf-8') as out:
            json.dump([], out)
        with open(os.path.join(path, 'meta.yaml.json'), 'w', encoding='utf-8') as out:
            json.dump(True, out)
        if name == 'changelog' and importlib.util.find_spec('antsibull_changelog') is None:
            package = os.path.join(path, 'lib', 'python' + version, 'site-packages', 'antsibull_changelog')
            os.makedirs(package)
            open(os.path.join(package, '__init__.py'), 'w', encoding='utf-8').close()
            shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ansible_changelog_lint.py'),
                        os.path.join(package, '__main__.py'))
        open(os.path.join(path, 'marker.txt'), 'w', encoding='utf-8').close()


if __name__ == '__main__':
    main()
