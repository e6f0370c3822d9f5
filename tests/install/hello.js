post(hello(jsarguments[1], "ignored") + "\n");
post("VelaAPI is " + typeof VelaAPI + "\n");
