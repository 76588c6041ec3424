# forms_bench: forms at run time: stepping through records on a form of 100 elements,
# first and repeated showing of forms of 50, 300 and 2,000 elements, adding 5,000 links.
qen_bench(forms_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/forms_bench.cpp LIBS qen_runforms Qt6::Widgets)
