// hello.js -- the extension's function, beside the module's class:
//     zephost --module hello.so hello.js world
post(hello(jsarguments[1], 2) + "\n");
post("VelaAPI is " + typeof VelaAPI + "\n");
