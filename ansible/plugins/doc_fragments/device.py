# -*- coding: utf-8 -*-
# Copyright: ZelFirmwareUpdate2 maintainers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # How both modules reach a device and the updater: one description for both.
    DOCUMENTATION = r'''
options:
  host:
    description:
      - The device's host name or IPv4 address, optionally as C(HOST:PORT).
      - Exactly one of I(host) and I(serial) is required.
    type: str
  port:
    description:
      - The device's TCP port when I(host) names none; the updater's default is 6666.
    type: int
  serial:
    description:
      - The serial line the device is on, for example C(/dev/ttyUSB0).
    type: str
  line:
    description:
      - The serial line's settings as C(BAUD,DATABITS PARITY STOPBITS), for example C(115200,8N1),
        given to the updater as C(--line).
      - Only with I(serial); left out, the updater's default applies.
    type: str
  flow:
    description:
      - The serial line's flow control, given to the updater as C(--flow) - C(none), C(xon)
        (XON/XOFF) or C(rts) (RTS/CTS).
      - Only with I(serial); left out, the updater's default (C(none)) applies.
    type: str
    choices: [none, xon, rts]
  program:
    description:
      - The path of C(zel-fwupdate); left out, the one found on C(PATH).
    type: path
'''
