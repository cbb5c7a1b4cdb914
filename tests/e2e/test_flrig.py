# flrig's XML-RPC port end to end: the real rigdx on the simulator program, reached by
# Hamlib's FLRig backend (rigctl -m 4) and by a plain XML-RPC client that checks flrig's types.
import http.client
import unittest
import xmlrpc.client

import rigdx_e2e as e2e


class FlrigPort(e2e.StationCase):
    def start(self, extra="", sim_options=()):
        return self.start_listening("flrig", extra, sim_options)

    def proxy(self):
        p = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % self.port)
        self.addCleanup(p("close"))
        return p

    def rigctl(self, *commands):
        return self.run_rigctl(4, *commands)

    def test_rigctl_model_4_reads_and_sets_through_the_port(self):
        sim, program = self.start()
        self.assertEqual(self.rigctl("f"), ["14250000"])
        mark = sim.mark()
        self.assertEqual(self.rigctl("F", "7074000"), [])
        sim.wait_log("set frequency 7074.000 kHz", since=mark)
        e2e.wait_status(program, " 7074 KHz")
        self.assertEqual(self.rigctl("f"), ["7074000"])
        mark = sim.mark()
        self.assertEqual(self.rigctl("M", "CW", "0"), [])
        sim.wait_log("set mode CW", since=mark)
        e2e.wait_status(program, " 7074 KHz", "CW  ")
        self.assertEqual(self.rigctl("m"), ["CW", "2400"])
        self.assertEqual(self.rigctl("v"), ["VFOA"])

    def test_plain_calls_answer_with_flrig_types(self):
        sim, program = self.start()
        rig = self.proxy()
        # One table: the call, its arguments and the answer with its type.
        for method, args, answer in [
                ("main.get_version", (), "1.4.7"),
                ("rig.get_xcvr", (), "IC-735"),
                ("rig.get_vfo", (), "14250000"),
                ("rig.get_vfoA", (), "14250000"),
                ("rig.get_mode", (), "USB"),
                ("rig.get_modeA", (), "USB"),
                ("rig.get_bw", (), ["2400", ""]),
                ("rig.get_ptt", (), 0),
                ("rig.get_split", (), 0),
                ("rig.get_AB", (), "A"),
                ("rig.get_modes", (), ["LSB", "USB", "AM", "CW", "RTTY", "FM"]),
                ("rig.set_vfoA", (7030000.0,), ""),
                ("rig.get_vfoA", (), "7030000"),
                ("rig.set_mode", ("LSB",), 1),
                ("rig.get_mode", (), "LSB"),
        ]:
            got = getattr(rig, method)(*args)
            self.assertEqual((method, got, type(got)), (method, answer, type(answer)))
        e2e.wait_status(program, " 7030 KHz", "LSB ")
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            rig.rig.no_such_thing()
        self.assertEqual(caught.exception.faultCode, -1)
        self.assertEqual(caught.exception.faultString, "rig.no_such_thing: unknown method name")
        with self.assertRaises(xmlrpc.client.Fault):
            rig.rig.cat_string("FEFE04E0 1C0001FD")

    def test_the_filter_width_and_the_rigs_other_modes_on_a_rig_that_has_them(self):
        sim, program = self.start("rig = IC-7300\n", ["--rig", "IC-7300"])
        rig = self.proxy()
        mark = sim.mark()
        self.assertEqual(rig.rig.set_bandwidth(1850), "")
        sim.wait_log("filter width index 23", since=mark)
        self.assertEqual(rig.rig.get_bw(), ["1900", ""])
        self.assertEqual(rig.rig.set_bw(5), "")  # an index into get_bws: 300 Hz
        self.assertEqual(rig.rig.get_bw(), ["300", ""])
        self.assertEqual(rig.rig.set_mode("CW-R"), 1)
        self.assertEqual(rig.rig.get_mode(), "CW-R")
        e2e.wait_status(program, " 14250 KHz", "CW-R")
        # Hamlib's FLRig backend sets the same road.
        self.assertEqual(self.rigctl("M", "RTTYR", "0"), [])
        self.assertEqual(rig.rig.get_mode(), "RTTY-R")
        self.assertEqual(self.rigctl("M", "USB", "1800"), [])
        self.assertEqual(rig.rig.get_bw(), ["1800", ""])

    def test_bad_requests_get_http_errors_and_the_port_stays_up(self):
        self.start()
        for method, path, body, status in [("GET", "/RPC2", b"", 405),
                                           ("POST", "/other", b"<x/>", 404),
                                           ("POST", "/RPC2", b"x" * 70000, 413)]:
            c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
            c.request(method, path, body)
            self.assertEqual(c.getresponse().status, status)
            c.close()
        # A document that is not XML-RPC is a fault, not a dropped connection.
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request("POST", "/RPC2", b"<!DOCTYPE x [<!ENTITY a 'b'>]><methodCall/>")
        response = c.getresponse()
        self.assertEqual(response.status, 200)
        self.assertIn(b"<fault>", response.read())
        self.assertEqual(self.proxy().rig.get_vfo(), "14250000")


if __name__ == "__main__":
    unittest.main()
