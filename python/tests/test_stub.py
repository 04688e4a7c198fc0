# SPDX-License-Identifier: Apache-2.0
"""The stub shipped beside the module (vora.pyi) against the module itself: the same functions and
classes, each function with the same parameters in the same order and a default where the module has
one; and every function's docstring gives inspect and help() its signature and is numpydoc."""
import ast
import inspect
import pathlib

import vora

STUB = pathlib.Path(vora.__file__).with_name("vora.pyi")
HOW = "python/vora.pyi must name the module's functions as python/module.cc defines them"


def stub_definitions():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    functions = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    return functions, classes


def module_definitions():
    public = {name: getattr(vora, name) for name in dir(vora) if not name.startswith("_")}
    functions = {name: value for name, value in public.items() if inspect.isbuiltin(value)}
    classes = {name: value for name, value in public.items() if inspect.isclass(value)}
    return functions, classes


def stub_parameters(node):
    """(name, has a default) of each parameter, in order."""
    positional = node.args.posonlyargs + node.args.args
    first_default = len(positional) - len(node.args.defaults)
    parameters = [(arg.arg, i >= first_default) for i, arg in enumerate(positional)]
    parameters += [(arg.arg, default is not None)
                   for arg, default in zip(node.args.kwonlyargs, node.args.kw_defaults)]
    return parameters


def test_the_stub_is_shipped_beside_the_module():
    assert STUB.is_file(), f"no {STUB.name} beside {vora.__file__}"


def test_the_stub_names_the_module_functions_and_classes():
    stub_functions, stub_classes = stub_definitions()
    functions, classes = module_definitions()
    assert sorted(stub_functions) == sorted(functions), HOW
    assert sorted(stub_classes) == sorted(classes), HOW


def test_each_function_has_the_stub_parameters():
    stub_functions, _ = stub_definitions()
    for name, function in module_definitions()[0].items():
        signature = inspect.signature(function)  # raises where the docstring gives no signature
        actual = [(parameter.name, parameter.default is not inspect.Parameter.empty)
                  for parameter in signature.parameters.values()]
        assert actual == stub_parameters(stub_functions[name]), f"{name}: {HOW}"


def test_each_class_has_the_stub_attributes():
    _, stub_classes = stub_definitions()
    for name, cls in module_definitions()[1].items():
        stub = {node.name for node in stub_classes[name].body if isinstance(node, ast.FunctionDef)}
        stub |= {node.target.id for node in stub_classes[name].body if isinstance(node, ast.AnnAssign)}
        actual = {attribute for attribute in dir(cls) if not attribute.startswith("_")}
        assert actual == stub, f"{name}: {HOW}"


def test_docstrings_are_numpydoc():
    for name, function in module_definitions()[0].items():
        doc = inspect.getdoc(function)
        assert doc and doc.splitlines()[0].strip(), f"{name}: no summary line"
        if inspect.signature(function).parameters:
            assert "\nParameters\n----------\n" in doc, f"{name}: no numpydoc Parameters section"
