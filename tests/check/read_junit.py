"""Reads a JUnit file with junitparser, as CI tools read it, and prints what it found as JSON."""
import json
import sys

from junitparser import Error, Failure, JUnitXml, Skipped, TestSuite


def result_json(result):
    kind = {Failure: "failure", Skipped: "skipped", Error: "error"}[type(result)]
    return {"kind": kind, "message": result.message, "text": result.text}


def suite_json(suite):
    cases = []
    for case in suite:
        cases.append({
            "classname": case.classname,
            "name": case.name,
            "time": case.time,
            "time_text": case._elem.get("time"),
            "results": [result_json(r) for r in case.result],
            "system_out": case.system_out,
            "properties_inside": len(case._elem.findall(".//properties")),
        })
    return {
        "name": suite.name,
        "tests": suite.tests,
        "failures": suite.failures,
        "errors": suite.errors,
        "skipped": suite.skipped,
        "time_text": suite._elem.get("time"),
        "timestamp": suite.timestamp,
        "hostname": suite.hostname,
        "properties": [[p.name, p.value] for p in suite.properties()],
        "cases": cases,
    }


def main():
    xml = JUnitXml.fromfile(sys.argv[1])
    suites = [xml] if isinstance(xml, TestSuite) else list(xml)
    json.dump({"suites": [suite_json(s) for s in suites]}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
