#!/usr/bin/python3
"""Checks changelog fragments offline, where antsibull-changelog is not installed.

ansible-test's changelog sanity test runs `python -m antsibull_changelog lint FRAGMENT...`
from the collection's root. Debian 12 does not package antsibull-changelog, so
scripts/ansible_sanity_venvs.py puts this file into that test's environment as the module
antsibull_changelog, and it makes the fragment checks of that linter: each fragment is a
YAML mapping whose keys are the sections of changelogs/config.yaml (or its release summary
and trivial sections), the summary one text, every other section a list of texts, each
valid reStructuredText. Findings are printed as PATH:LINE:COLUMN: MESSAGE, as ansible-test reads
them. With antsibull-changelog installed, ansible-test runs the real linter instead.
"""

import io
import sys

import docutils.core
import docutils.utils
import yaml

CONFIG = 'changelogs/config.yaml'


def rst_problems(text):
    """docutils' warnings and errors for a text, without its output."""
    messages = io.StringIO()
    docutils.core.publish_doctree(text, settings_overrides={
        'warning_stream': messages, 'report_level': docutils.utils.Reporter.WARNING_LEVEL})
    return [line for line in messages.getvalue().splitlines() if line.strip()]


def lint_fragment(path, sections, summary, trivial):
    """The findings for one fragment file."""
    try:
        with open(path, encoding='utf-8') as fragment:
            content = yaml.safe_load(fragment)
    except (OSError, UnicodeDecodeError, yaml.YAMLError) as error:
        return ['%s:0:0: cannot read the fragment: %s' % (path, str(error).replace('\n', ' '))]
    if not isinstance(content, dict):
        return ['%s:0:0: the fragment must be a mapping of sections' % path]
    findings = []
    for section, entries in content.items():
        if section == summary:
            texts = [entries] if isinstance(entries, str) else None
        elif section in sections or section == trivial:
            texts = entries if isinstance(entries, list) and entries else None
        else:
            findings.append('%s:0:0: invalid section: %s' % (path, section))
            continue
        if texts is None or not all(isinstance(text, str) and text.strip() for text in texts):
            findings.append('%s:0:0: section "%s" must be %s' % (
                path, section, 'a text' if section == summary else 'a list of texts'))
            continue
        for text in texts:
            findings.extend('%s:0:0: section "%s": %s' % (path, section, problem) for problem in rst_problems(text))
    return findings


def main(arguments):
    if not arguments or arguments[0] != 'lint':
        print('only "lint FRAGMENT..." is offered here', file=sys.stderr)
        return 2
    with open(CONFIG, encoding='utf-8') as config_file:
        config = yaml.safe_load(config_file)
    sections = set(name for name, unused_title in config.get('sections') or [])
    summary = config.get('prelude_section_name', 'release_summary')
    trivial = config.get('trivial_section_name', 'trivial')
    for path in arguments[1:]:
        for finding in lint_fragment(path, sections, summary, trivial):
            print(finding)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
