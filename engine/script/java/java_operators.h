// The numeric and text rules of the script language's operators.
#pragma once

#include "engine/base/result.h"
#include "engine/script/java/java_executable.h"

namespace velk::java {

// A binary operator other than && and || (which the machine short-circuits).
// Fails "Java integer division by zero" and "Unsupported Java operator {op}".
Result<JavaValue> binaryOperation(Op op, const JavaValue& left, const JavaValue& right);
// "!", "~", unary "-" and "+".
JavaValue unaryOperation(Op op, const JavaValue& operand);
// The text of an operator, for messages.
std::string_view operatorText(Op op);

}  // namespace velk::java
