<?php
// A WSDL-driven SOAP client (PHP's SoapClient in WSDL mode) against the running server: it builds its
// proxy from "/wsdl/IVantelWebService", calls all eight operations and prints what it decoded, one
// value a line, for the test to compare. Usage: php php_wsdl_client.php PORT
$port = (int)($argv[1] ?? 0);
$client = new SoapClient("http://127.0.0.1:$port/wsdl/IVantelWebService", [
    'cache_wsdl' => WSDL_CACHE_NONE,
    'connection_timeout' => 20,
    'exceptions' => true,
]);

// Several output parts come back as an array keyed by part name.
function show($label, $answer, $fields) {
    foreach ($answer['return'] as $record) {
        $values = [];
        foreach ($fields as $f) $values[] = $record->$f;
        echo "$label ", implode('|', $values), "\n";
    }
    echo "$label count ", count($answer['return']), " msg [", $answer['Msg'], "]\n";
}

show('employee', $client->GetEmployeeList(), ['iID', 'sName', 'sPassword']);
show('table', $client->GetTables(), ['iID', 'iLugar', 'sName']);
show('line', $client->GetConsumo(7, 2), ['sQty', 'sName', 'sPrice']);
show('none', $client->GetConsumo(9, 9), ['sQty', 'sName', 'sPrice']);
$total = $client->GetTotal(7, 2);
echo "total ", $total['return'], " msg [", $total['Msg'], "]\n";
echo "accept [", $client->AcceptBill(1, 7, 2, 1, 0, 'João & <Filhos>', '123'), "]\n";
echo "logo [", $client->GetLogo(), "]\n";
echo "banner [", $client->GetBanner(), "]\n";
echo "customer [", $client->GetCustomerName('123'), "]\n";
