"""The setup of the system test: the cached Debian 12 image (built when the
cache lacks it) and this run's packages installed in it by apt on the booted
system. Every check boots a copy-on-write disk over the result."""

import sys
import unittest

import system_case
import system_image


class Prepare(unittest.TestCase):
    def test_the_image_with_the_packages_installed(self):
        reason = system_image.skip_reason()
        if reason:
            self.skipTest(reason)
        base = system_image.BaseImage()
        base.build()
        self.assertTrue(base.ready())
        system_case.install_packages(base)


if __name__ == "__main__":
    sys.exit(unittest.main())
